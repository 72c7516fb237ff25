#include "interpolate_avx512.h"

#include <cstring>

#include "taps_avx512.h"

namespace ecgplug {

using taps512::kHeld;
using taps512::kStepInputs;

ECGPLUG_AVX512 void interpolateReferenceAvx512(const std::int16_t* input, std::int16_t* output, std::int32_t n) {
    constexpr int kReferenceShift = 7;  // divisor 128
    // The inputs with their edge samples held twice on each side, and room for
    // the last step's whole read.
    // Only the read's tail behind them is zeroed: the rest is written first.
    alignas(64) std::int16_t held[kMostInputsAvx512 + 2 * kHeld + 32];
    std::memcpy(held + kHeld, input, sizeof(std::int16_t) * static_cast<std::size_t>(n));
    held[0] = held[1] = input[0];
    held[n + kHeld] = held[n + kHeld + 1] = input[n - 1];
    std::memset(held + n + 2 * kHeld, 0, sizeof(std::int16_t) * 32);
    const taps512::Taps taps = taps512::makeTaps();
    for (std::int32_t k0 = 0; k0 < n; k0 += kStepInputs) {
        const std::int32_t outputs = 2 * (n - k0);
        const auto mask = outputs >= 32 ? static_cast<__mmask32>(~0u) : static_cast<__mmask32>((1u << outputs) - 1);
        _mm512_mask_storeu_epi16(output + 2 * k0, mask, taps512::filtered<kReferenceShift>(held + k0, taps));
    }
}

}  // namespace ecgplug
