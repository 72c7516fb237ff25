// Internal to the writer: a simple delineation of the decoded reference beats,
// for header group 0. Points are full-rate sample indices of the 600-sample
// reference beat (so items 3713 to 3716 report milliseconds: 2 ms a sample).
//
//   QRS:  the spatial velocity (sum over leads of |slope|) near the fiducial
//         point; onset and offset where it falls below 8 % of its peak; each
//         lead's level just before the onset is its isoelectric level
//   T:    the largest spatial deviation from those levels 80 to 500 ms
//         after the QRS (and within 75 % of the beat interval after the fiducial
//         point); its end where the deviation falls below 15 % of the peak
//   P:    the same in the 220 ms before the QRS, with 40 %; none when smaller
//         than 20 microvolts (then P onset and offset sit at the QRS onset)
#pragma once

#include <cstdint>

#include "rates.h"

namespace ecgplug::writer {

struct BeatPoints {
    int pOnset;
    int pOffset;
    int qrsOnset;
    int qrsOffset;
    int tOffset;
};

// `references`: leadCount reference beats of 600 full-rate samples (reference
// units); `interval`: the usual beat interval in full-rate samples (0: unknown).
BeatPoints delineateReferenceBeats(const std::int16_t (*references)[kFullReferenceLength], int leadCount,
                                   int interval);

}  // namespace ecgplug::writer
