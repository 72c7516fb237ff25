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

// Fills y[0] to y[2n-1] from x[0] to x[n-1] (n >= 1); strides in samples. Each
// sum is divided by `divisor` (> 0) truncating toward zero, and its low 16 bits
// are stored. Outputs are made in increasing order from a window of input
// samples read ahead, so the output may share storage with the input as long as
// y[2k+1] lies no further on than x[k+2] (as with the input in the upper half of
// the output's own rows, same stride): every output is that of the input as it
// was before the call.
void interpolate2x(const std::int16_t* input, std::ptrdiff_t inputStride, std::int16_t* output,
                   std::ptrdiff_t outputStride, std::int32_t n, std::int32_t divisor);

// The same for stride 1 with the output apart from the input (no sample of
// one in the other); divisors 64 and 128 take eight outputs at a time.
void interpolate2xApart(const std::int16_t* input, std::int16_t* output, std::int32_t n, std::int32_t divisor);

// Eight signals side by side, n >= 1 rows of 8 samples (signal i in cell i), to
// 2n output rows of 16 cells: signal i in cell 4 + i, cells 0 to 3 and 12 to 15
// set to 0. Output rows 2k and 2k+1 are written after input row k + 2 is read,
// so the input may lie in the last quarter of the output rows.
void interpolate2xSideBySide(const std::int16_t* input, std::int32_t n, std::int32_t divisor,
                             std::int16_t* outputRows);

}  // namespace ecgplug
