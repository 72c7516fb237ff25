# What the checks of built binaries share: a listing tool's output, and the
# sorted names it lists.

# Runs COMMAND... and puts its standard output in `out`; fails when it fails.
function(binary_listing out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(GET ARGN 0 tool)
    get_filename_component(tool "${tool}" NAME)
    message(FATAL_ERROR "${tool} failed on ${LIBRARY}${PROGRAM}")
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

# The lines of `listing` that match `line_pattern`, with `prefix_pattern`
# removed from each, sorted.
function(listed_names out listing line_pattern prefix_pattern)
  string(REGEX MATCHALL "${line_pattern}" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "${prefix_pattern}" "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
