// Internal: the interpolation filter's taps on eight signals at once, shared by
// the up-sampling kernels. Samples j and j + 1 of eight signals (or of eight
// consecutive k) are interleaved, so that each pair of taps is one
// multiply-add: y[2k] = early taps 0, 1 on (k-2, k-1) plus 2, 3 on (k, k+1),
// y[2k+1] = late taps 0, 1 on (k-1, k) plus 2, 3 on (k+1, k+2).
#pragma once

#include "format/filter_taps.h"
#include "platform/lanes.h"

namespace ecgplug {

struct TapPairs {
    platform::Lanes16 low, high;  // lanes 0-3, lanes 4-7
};

inline TapPairs tapPairs(platform::Lanes16 xj, platform::Lanes16 xj1) {
    return {platform::interleaveLow(xj, xj1), platform::interleaveHigh(xj, xj1)};
}

struct TapWeights {
    platform::Lanes16 earlyOuter, earlyInner, lateInner, lateOuter;
};

inline TapWeights tapWeights() {
    using format::kEarlyTaps;
    using format::kLateTaps;
    using platform::pairWeights;
    return {pairWeights(kEarlyTaps[0], kEarlyTaps[1]), pairWeights(kEarlyTaps[2], kEarlyTaps[3]),
            pairWeights(kLateTaps[0], kLateTaps[1]), pairWeights(kLateTaps[2], kLateTaps[3])};
}

// Two pairs of taps, summed in 32 bits, divided by 2^shift truncating toward
// zero, cut to 16 bits.
template <int shift>
inline platform::Lanes16 filtered(TapPairs first, platform::Lanes16 firstWeights, TapPairs second,
                                  platform::Lanes16 secondWeights) {
    using namespace platform;
    const Lanes32 low = add(multiplyAddPairs(first.low, firstWeights), multiplyAddPairs(second.low, secondWeights));
    const Lanes32 high = add(multiplyAddPairs(first.high, firstWeights), multiplyAddPairs(second.high, secondWeights));
    return truncatedQuotients<shift>(low, high);
}

}  // namespace ecgplug
