# Fails unless the shared library defines exactly efGetData and efSetData.
include(${CMAKE_CURRENT_LIST_DIR}/binary_listing.cmake)
binary_listing(symbols ${NM} -D --defined-only ${LIBRARY})
listed_names(names "${symbols}" "[^\n]+" "^.* ")
if(NOT names STREQUAL "efGetData;efSetData")
  message(FATAL_ERROR "unexpected exports: ${names}")
endif()
message(STATUS "exports: ${names}")

# Nothing in the library throws: it neither raises nor unwinds C++ exceptions.
binary_listing(imports ${NM} -D --undefined-only ${LIBRARY})
if(imports MATCHES "__cxa_throw|__cxa_begin_catch|__gxx_personality")
  message(FATAL_ERROR "the library uses C++ exceptions")
endif()
