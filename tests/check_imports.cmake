# Fails unless the DLL imports from the system DLLs KERNEL32, USER32 and msvcrt only.
include(${CMAKE_CURRENT_LIST_DIR}/binary_listing.cmake)
binary_listing(headers ${OBJDUMP} -p ${LIBRARY})
string(TOUPPER "${headers}" headers)
listed_names(names "${headers}" "DLL NAME: [^\n]+" "^DLL NAME: ")
if(NOT names STREQUAL "KERNEL32.DLL;MSVCRT.DLL;USER32.DLL")
  message(FATAL_ERROR "unexpected imports: ${names}")
endif()
message(STATUS "imports: ${names}")
