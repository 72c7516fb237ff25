// Internal: the whole tiles of outputRhythm with 256-bit operations (two
// full-rate rows, or two leads' eight samples, per register). Built with the
// compiler's AVX2 target for these functions only: call it only where
// platform::cpuHasAvx2() answers true.
#pragma once

#include <cstdint>

namespace ecgplug {

// Tiles of four input rows from k = 0 on while rows up to k + 5 lie inside
// (no edge sample to hold): the same samples as the 8-lane pass, in the same
// places. Adds each lead's samples into sums[0..11] (32-bit, wrapping) and
// answers the first k it left to the caller.
std::int32_t outputRhythmTilesAvx2(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads,
                                   std::int32_t sums[12]);

// Area k (12 areas of areaSamples) loses means[k], 16-bit wrap-around.
void subtractMeansAvx2(std::int16_t* leads, std::int32_t areaSamples, const std::int16_t means[12]);

}  // namespace ecgplug
