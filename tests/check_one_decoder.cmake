# Fails unless the shipped library holds one waveform decoder: the one item 3836
# runs (decodeWaveStreamsToLeads and its stages), and none of the staged
# row-matrix core that the tests keep as their reference.
include(${CMAKE_CURRENT_LIST_DIR}/binary_listing.cmake)
binary_listing(symbols ${NM} -C ${LIBRARY})

string(REGEX MATCHALL "[^\n]*ecgplug::decodeWaveStreamsToLeads\\([^\n]*" shipped "${symbols}")
list(LENGTH shipped count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${LIBRARY}: expected one decodeWaveStreamsToLeads, found ${count} (symbols stripped?)")
endif()

# The staged core's entry points and steps, and the row matrix they pass on.
set(staged
    "ecgplug::decodeWaveStreams\\(" "RowMatrix" "fillWaveBlock\\(" "deriveRhythmLeads" "removeRhythmMeans"
    "decodeLeadStreams" "decodeReferenceStream" "startDecoder" "upsampleRhythm" "widenRows"
    "interpolate2xSideBySide" "ecgplug::interpolate2x\\(" "readRunValue" "readEscape" "ecgtest::")
set(found "")
foreach(pattern IN LISTS staged)
  string(REGEX MATCHALL "[^\n]*${pattern}[^\n]*" lines "${symbols}")
  list(APPEND found ${lines})
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " listing)
  message(FATAL_ERROR "${LIBRARY} carries a second decoder:\n  ${listing}")
endif()
message(STATUS "one decoder: ${shipped}")
