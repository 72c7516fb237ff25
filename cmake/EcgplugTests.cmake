# Test programs and how CTest runs them. Every GoogleTest program is listed test
# by test when ctest starts, not when it is built (the build runs no test
# program, and no Wine), so that ctest -j spreads the tests over the cores and a
# failure names its test.
include(GoogleTest)

# A GoogleTest program on the test support library.
function(ecgplug_test_program target)
  add_executable(${target} ${ARGN})
  ecgplug_test_warnings(${target})
  target_link_libraries(${target} PRIVATE ecgplug_test_support GTest::gtest_main)
  add_dependencies(${target} ecgplug ecgplug_hooked)
  ecgplug_gtest_headers(${target})
  ecgplug_unity_build(TESTS ${target})
  ecgplug_sanitized_test_code(${target})
  ecgplug_test_runtime(${target})
  target_compile_definitions(${target} PRIVATE ECGPLUG_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# GoogleTest's header, compiled once per program: parsing it took a third of a
# test file's compile time.
function(ecgplug_gtest_headers target)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
endfunction()

# Under the sanitizers a test program's own code (its test bodies, which mostly
# call the code under test) is compiled without optimization, in under half the
# time; the code under test and the test support keep the build's -O1.
function(ecgplug_sanitized_test_code target)
  if(ECGPLUG_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# On Windows the C++ runtime linked in, so that Wine needs no MinGW DLLs.
function(ecgplug_test_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    find_package(Threads REQUIRED)
    target_link_libraries(${target} PRIVATE Threads::Threads)
  endif()
endfunction()

# Registers each test of a GoogleTest program as a CTest test named
# [PREFIX]Suite.Test, and <target>.lists_tests, which fails when the program
# lists no test at all (a broken glob or filter would otherwise pass with
# nothing run).
#   ecgplug_add_gtests(target [QUICK] [WORKING_DIRECTORY dir] [PREFIX prefix] [LABEL label])
# PREFIX tells apart programs that share test names (CTest names must be
# unique). QUICK marks a program whose tests take milliseconds: until CTest has
# timed the tests once (it then starts the slowest first), it starts them in the
# order they are declared, and the quick ones after all others, so that no slow
# test is left running alone at the end. LABEL lets ctest -L pick the program's
# tests.
function(ecgplug_add_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QUICK" "WORKING_DIRECTORY;PREFIX;LABEL" "")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(properties)
  if(arg_QUICK)
    list(APPEND properties COST -1)
  endif()
  if(arg_LABEL)
    list(APPEND properties LABELS ${arg_LABEL})
  endif()
  ecgplug_wine_session_property(properties)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 EXTRA_ARGS --gtest_brief=1
                       TEST_PREFIX "${arg_PREFIX}" WORKING_DIRECTORY ${arg_WORKING_DIRECTORY}
                       PROPERTIES ${properties})
  add_test(NAME ${target}.lists_tests COMMAND ${target} --gtest_list_tests
           WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  # A test line of the listing is indented by two spaces.
  set_tests_properties(${target}.lists_tests PROPERTIES PASS_REGULAR_EXPRESSION "\n  [A-Za-z_]"
                       ${properties})
endfunction()

# Under Wine every program start that finds no running Wine session starts one,
# whose services keep ctest waiting on the test's output for about 2.5 s. One
# session, started before the first test that runs under Wine and stopped after
# the last, makes a start cost about 0.1 s.
function(ecgplug_wine_session_property variable)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND WIN32)
    set(${variable} ${${variable}} FIXTURES_REQUIRED wine_session PARENT_SCOPE)
  endif()
endfunction()

# Marks tests added with add_test as run under Wine (nothing elsewhere).
function(ecgplug_wine_tests)
  set(properties)
  ecgplug_wine_session_property(properties)
  if(properties)
    set_tests_properties(${ARGN} PROPERTIES ${properties})
  endif()
endfunction()

# The session's start and stop, once per build folder (tests/CMakeLists.txt).
function(ecgplug_add_wine_session)
  if(NOT (CMAKE_CROSSCOMPILING_EMULATOR AND WIN32))
    return()
  endif()
  foreach(action start stop)
    add_test(NAME wine_session_${action}
             COMMAND ${CMAKE_COMMAND} -E env ${ECGPLUG_WINE_ENVIRONMENT}
                     ${CMAKE_COMMAND} -DACTION=${action} -P ${PROJECT_SOURCE_DIR}/cmake/wine_session.cmake)
  endforeach()
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)
endfunction()
