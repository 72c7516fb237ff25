// Internal: outputRhythm with 512-bit operations, one lead at a time. Built
// with the compiler's AVX-512 target for this function only: call it only
// where platform::cpuHasAvx512() answers true.
//
//   n lane rows --turned about--> each stored lead's n samples at the start of
//   its own area, edge samples held twice on each side
//   --filter, divisor 64, 32 outputs a step from the top down--> the area
//   itself (the outputs of a step lie above every input a later step reads)
//   --limb leads from I and II step by step; sums--> each area loses its mean
#pragma once

#include <cstdint>

#include "core.h"

namespace ecgplug {

// The fewest rows this form takes: a step reads 32 samples from its first input
// on, which must lie inside the area of 2n samples, and every step but the
// lowest must lie 16 or more samples up.
inline constexpr std::int32_t kLeastRowsAvx512 = 48;

// As outputRhythm, for n = kLeastRowsAvx512 to 6000: the same samples.
void outputRhythmAvx512(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads, RhythmMeans& means);

}  // namespace ecgplug
