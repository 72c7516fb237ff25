# Fails when a shipped program carries the instrumented platform layer (the fault
# counters of the test build) or a copy of the exports of its own.
include(${CMAKE_CURRENT_LIST_DIR}/binary_listing.cmake)
binary_listing(symbols ${NM} -C ${PROGRAM})
if(symbols MATCHES "ecgplug::faults")
  message(FATAL_ERROR "${PROGRAM} carries fault hooks")
endif()
if(symbols MATCHES "[0-9a-f]+ [Tt] efGetData")
  message(FATAL_ERROR "${PROGRAM} defines efGetData itself instead of using the release library")
endif()
