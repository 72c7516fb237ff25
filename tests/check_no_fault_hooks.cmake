# Fails when a shipped program carries the instrumented platform layer (the fault
# counters of the test build) or a copy of the exports of its own.
execute_process(COMMAND ${NM} -C ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}")
endif()
if(symbols MATCHES "ecgplug::faults")
  message(FATAL_ERROR "${PROGRAM} carries fault hooks")
endif()
if(symbols MATCHES "[0-9a-f]+ [Tt] efGetData")
  message(FATAL_ERROR "${PROGRAM} defines efGetData itself instead of using the release library")
endif()
