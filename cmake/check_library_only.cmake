# Configures the library-only preset PRESET (library or library-win32) into
# BINARY_DIR with the packages of the tools, tests and benchmarks hidden, fails
# if the configure looked for any of them, then builds the library.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DPRESET=library -P check_library_only.cmake
foreach(variable SOURCE_DIR BINARY_DIR PRESET)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} not given")
  endif()
endforeach()

set(hidden GTest benchmark CLI11 nlohmann_json pybind11 PkgConfig Python)
set(hiding)
foreach(package ${hidden})
  list(APPEND hiding -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()

file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} -B ${BINARY_DIR} ${hiding}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the ${PRESET} preset does not configure without the tools' and tests' packages")
endif()

# Every search leaves a cache entry, found or not: none may name one of those
# packages, GoogleTest's sources, or the libraries found by name (libsoxr and
# cairo through pkg-config, libcsv, EDFlib, lz4).
file(STRINGS ${BINARY_DIR}/CMakeCache.txt entries REGEX "^[A-Za-z_]")
set(searched)
foreach(entry ${entries})
  if(entry MATCHES "^(GTest|gtest|gmock|GOOGLETEST|benchmark|CLI11|nlohmann_json|pybind11|PKG_CONFIG|Python|SOXR|CAIRO|FONTCONFIG|LIBCSV|EDFLIB|LZ4|Threads)[A-Za-z_]*:")
    list(APPEND searched "${entry}")
  endif()
endforeach()
if(searched)
  list(JOIN searched "\n  " listed)
  message(FATAL_ERROR "the ${PRESET} preset looked for what only the tools and tests need:\n  ${listed}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ecgplug RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the library does not build in the ${PRESET} preset")
endif()
file(GLOB built ${BINARY_DIR}/bin/libecgplug.so ${BINARY_DIR}/bin/ecgplug.dll)
if(NOT built)
  message(FATAL_ERROR "no library in ${BINARY_DIR}/bin")
endif()
message(STATUS "built without the tools' and tests' packages: ${built}")
