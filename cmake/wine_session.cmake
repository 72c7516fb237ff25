# Starts (ACTION=start) or stops (ACTION=stop) the Wine session of the prefix
# in WINEPREFIX. Started with every output on /dev/null: Wine's server and
# services outlive the program that started them, and would keep whoever reads
# that program's output waiting.
#   cmake -E env WINEPREFIX=... cmake -DACTION=start -P wine_session.cmake
set(quiet INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
if(ACTION STREQUAL "start")
  # A server already running (a run that was stopped before its end) is used as it is.
  execute_process(COMMAND wineserver --persistent ${quiet})
  # The first program of a session starts the services (and makes the prefix).
  execute_process(COMMAND wine cmd /c exit ${quiet} RESULT_VARIABLE result TIMEOUT 300)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Wine did not start in $ENV{WINEPREFIX}: ${result}")
  endif()
elseif(ACTION STREQUAL "stop")
  execute_process(COMMAND wineserver --kill ${quiet})
  execute_process(COMMAND wineserver --wait ${quiet} TIMEOUT 60)
else()
  message(FATAL_ERROR "ACTION must be start or stop")
endif()
