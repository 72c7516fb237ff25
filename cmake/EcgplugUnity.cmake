# Unity builds: several sources of a target compiled as one unit, so that the
# headers they share (GoogleTest, JSON, dcmtk) and the templates those
# instantiate are compiled once per unit instead of once per source; that is
# most of a test or host source's compile time. The library's own sources are
# always compiled one by one.
#   ECGPLUG_UNITY_BUILD=tests    the test programs and their support (the default)
#   ECGPLUG_UNITY_BUILD=layers   also the host, converter, plot and tool layers
#                                (the sanitized builds; the Linux build compiles
#                                those one by one, which checks each one's
#                                includes, and the Python package's build shares
#                                its compiled sources through ccache)
#   ECGPLUG_UNITY_BUILD=none     every source alone
set(ECGPLUG_UNITY_BUILD tests CACHE STRING "Unity builds: none, tests or layers")
set_property(CACHE ECGPLUG_UNITY_BUILD PROPERTY STRINGS none tests layers)
if(NOT ECGPLUG_UNITY_BUILD MATCHES "^(none|tests|layers)$")
  message(FATAL_ERROR "ECGPLUG_UNITY_BUILD is none, tests or layers, not '${ECGPLUG_UNITY_BUILD}'")
endif()

# ecgplug_unity_build(TESTS|LAYER target...)
# Units of up to 16 sources: larger units share more, and two of them per
# target still let two cores work on it.
function(ecgplug_unity_build kind)
  if(ECGPLUG_UNITY_BUILD STREQUAL "layers" OR (kind STREQUAL "TESTS" AND ECGPLUG_UNITY_BUILD STREQUAL "tests"))
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()
