// Internal: interpolate2xApart with 512-bit operations for the reference beats
// (divisor 128). Built with the compiler's AVX-512 target for this function
// only: call it only where platform::cpuHasAvx512() answers true.
#pragma once

#include <cstdint>

namespace ecgplug {

inline constexpr std::int32_t kMostInputsAvx512 = 600;

// n = 1 to kMostInputsAvx512 samples at `input` to 2n at `output` (apart from
// it), divisor 128: the same samples as interpolate2xApart.
void interpolateReferenceAvx512(const std::int16_t* input, std::int16_t* output, std::int32_t n);

}  // namespace ecgplug
