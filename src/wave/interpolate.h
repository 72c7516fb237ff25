// Internal: the four-tap two-times interpolation filter. Output 2k lies a
// quarter of an input interval before input k, output 2k+1 a quarter after it;
// the edge samples are held. The weights of each output add up to 128.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ecgplug {

inline constexpr std::int32_t kReferenceDivisor = 128;  // keeps the scale
inline constexpr std::int32_t kRhythmDivisor = 64;      // doubles the scale

// Weighted sums before the division, from sign-extended 16-bit samples.
constexpr std::int32_t earlySum(std::int32_t xm2, std::int32_t xm1, std::int32_t x0, std::int32_t xp1) {
    return -3 * xm2 + 29 * xm1 + 111 * x0 - 9 * xp1;
}
constexpr std::int32_t lateSum(std::int32_t xm1, std::int32_t x0, std::int32_t xp1, std::int32_t xp2) {
    return -9 * xm1 + 111 * x0 + 29 * xp1 - 3 * xp2;
}

// Fills y[0] to y[2n-1] from x[0] to x[n-1] (n >= 1), the output apart from
// the input (no sample of one in the other). Each sum is divided by `divisor`
// (> 0) truncating toward zero, and its low 16 bits are stored; divisors 64
// and 128 take eight outputs at a time.
void interpolate2xApart(const std::int16_t* input, std::int16_t* output, std::int32_t n, std::int32_t divisor);

}  // namespace ecgplug
