// Internal: the four-tap two-times interpolation filter (its taps in
// format/filter_taps.h). Output 2k lies a quarter of an input interval before
// input k, output 2k+1 a quarter after it; the edge samples are held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/filter_taps.h"

namespace ecgplug {

using format::kReferenceDivisor;  // keeps the scale
using format::kRhythmDivisor;     // doubles the scale

// Weighted sums before the division, from sign-extended 16-bit samples.
constexpr std::int32_t earlySum(std::int32_t xm2, std::int32_t xm1, std::int32_t x0, std::int32_t xp1) {
    using format::kEarlyTaps;
    return kEarlyTaps[0] * xm2 + kEarlyTaps[1] * xm1 + kEarlyTaps[2] * x0 + kEarlyTaps[3] * xp1;
}
constexpr std::int32_t lateSum(std::int32_t xm1, std::int32_t x0, std::int32_t xp1, std::int32_t xp2) {
    using format::kLateTaps;
    return kLateTaps[0] * xm1 + kLateTaps[1] * x0 + kLateTaps[2] * xp1 + kLateTaps[3] * xp2;
}

// Fills y[0] to y[2n-1] from x[0] to x[n-1] (n >= 1), the output apart from
// the input (no sample of one in the other). Each sum is divided by `divisor`
// (> 0) truncating toward zero, and its low 16 bits are stored; divisors 64
// and 128 take eight outputs at a time.
void interpolate2xApart(const std::int16_t* input, std::int16_t* output, std::int32_t n, std::int32_t divisor);

}  // namespace ecgplug
