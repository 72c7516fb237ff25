// Internal: the eight rhythm leads. Each lead stream carries the whole recording
// as first differences at quarter rate (run limit 4), less the reference beat
// at every beat that re-inserts it.
#pragma once

#include "platform/cpu_paths.h"
#include "stream_decoder.h"

namespace ecgplug {

// Decodes H = R / 2 values of each lead stream (values behind the stream's end
// are 0: the lead holds its level), integrates them and interpolates them
// linearly to the R half-rate lane rows: rows 2m - 1 and 2m lie a quarter and
// three quarters of the way from value m - 1 to value m; row 0 is value 0,
// row R - 1 (and, for an odd R, row R - 2) the last value. The quarter-rate
// values pass through the first R / 2 lane rows of the row storage. The
// reference stream is decoded at the same time (reference_beats.h), its values
// taken between the lead streams' so that the two chains of dependent steps
// overlap. base and avx2: the lead streams four at a time side by side (avx2
// takes the reference values two codes a lookup beside them, base a code a
// lookup); avx512: all eight in 512-bit registers.
template <platform::LanesPath path>
void decodeLeadAndReferenceStreams(StreamDecoder& decoder);

extern template void decodeLeadAndReferenceStreams<platform::LanesPath::base>(StreamDecoder&);
extern template void decodeLeadAndReferenceStreams<platform::LanesPath::avx2>(StreamDecoder&);
extern template void decodeLeadAndReferenceStreams<platform::LanesPath::avx512>(StreamDecoder&);

}  // namespace ecgplug
