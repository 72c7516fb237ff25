// Internal: the interpolation filter's taps on 16 consecutive inputs of one
// signal at once in 512-bit registers (32 outputs a step), shared by the
// AVX-512 up-sampling of the rhythm and of the reference beats. Only for
// functions built with the same target, called where
// platform::cpuHasAvx512() answers true.
#pragma once

#include <cstdint>

#include "avx512_target.h"
#include "format/filter_taps.h"
#include "platform/cpu_paths.h"

namespace ecgplug::taps512 {

inline constexpr int kHeld = 2;         // held copies of an edge sample before and behind the inputs
inline constexpr int kStepInputs = 16;  // input samples a step turns into 32 outputs

// The word indices and weights of the four pairs of taps: 32-bit lane j
// (input k = k0 + j) takes samples k - 2 + d and k - 1 + d, words j + d and
// j + d + 1 of the 32 read from x[k0 - 2] on. A 32-bit build has 8 vector
// registers, too few for four indices beside the data: it reads the inputs
// twice, the second time a word further on, and takes pairs 0 and 2 from the
// first read, 1 and 3 from the second, with the indices of 0 and 2 alone.
inline constexpr bool kTwoIndices = !platform::kWideRegisters;
inline constexpr __mmask32 kTwoIndicesWords = (1u << 19) - 1;  // the words each read takes

struct Taps {
    __m512i pairs[4];    // d = 0 to 3 (only 0 and 2 with kTwoIndices)
    __m512i weights[4];  // early outer, late inner, early inner, late outer
    __m512i interleave;  // early of k, late of k, for k = k0 to k0 + 15
};

ECGPLUG_AVX512 inline __m512i weights(std::int16_t first, std::int16_t second) {
    return _mm512_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(first) |
                                              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16)));
}

// The permutation indices, made once when the library is built.
struct TapIndices {
    alignas(64) std::int16_t pairs[4][32];
    alignas(64) std::int16_t interleave[32];
};

constexpr TapIndices makeTapIndices() {
    TapIndices indices{};
    for (int d = 0; d < 4; ++d)
        for (int j = 0; j < kStepInputs; ++j) {
            indices.pairs[d][2 * j] = static_cast<std::int16_t>(j + d);
            indices.pairs[d][2 * j + 1] = static_cast<std::int16_t>(j + d + 1);
        }
    for (int j = 0; j < kStepInputs; ++j) {
        indices.interleave[2 * j] = static_cast<std::int16_t>(2 * j);           // early's low half
        indices.interleave[2 * j + 1] = static_cast<std::int16_t>(32 + 2 * j);  // late's low half
    }
    return indices;
}

inline constexpr TapIndices kTapIndices = makeTapIndices();

ECGPLUG_AVX512 inline Taps makeTaps() {
    Taps taps{};
    for (int d = 0; d < 4; ++d) taps.pairs[d] = _mm512_load_si512(kTapIndices.pairs[d]);
    taps.interleave = _mm512_load_si512(kTapIndices.interleave);
    using format::kEarlyTaps;
    using format::kLateTaps;
    taps.weights[0] = weights(kEarlyTaps[0], kEarlyTaps[1]);
    taps.weights[1] = weights(kLateTaps[0], kLateTaps[1]);
    taps.weights[2] = weights(kEarlyTaps[2], kEarlyTaps[3]);
    taps.weights[3] = weights(kLateTaps[2], kLateTaps[3]);
    return taps;
}

// Divided by 2^shift truncating toward zero.
template <int shift>
ECGPLUG_AVX512 inline __m512i quotients(__m512i sums) {
    const __m512i belowZero = _mm512_srli_epi32(_mm512_srai_epi32(sums, 31), 32 - shift);  // 2^shift - 1 or 0
    return _mm512_srai_epi32(_mm512_add_epi32(sums, belowZero), shift);
}

// Outputs 2 k0 to 2 k0 + 31 from the 32 samples at x (x[k0 - 2] first, so
// x[k0 + 17] is the last one used): each the low 16 bits of its quotient.
template <int shift>
ECGPLUG_AVX512 inline __m512i filtered(const std::int16_t* x, const Taps& taps) {
    __m512i pair[4];
    if constexpr (kTwoIndices) {
        const __m512i in0 = _mm512_maskz_loadu_epi16(kTwoIndicesWords, x);
        const __m512i in1 = _mm512_maskz_loadu_epi16(kTwoIndicesWords, x + 1);
        pair[0] = _mm512_permutexvar_epi16(taps.pairs[0], in0);
        pair[1] = _mm512_permutexvar_epi16(taps.pairs[0], in1);
        pair[2] = _mm512_permutexvar_epi16(taps.pairs[2], in0);
        pair[3] = _mm512_permutexvar_epi16(taps.pairs[2], in1);
    } else {
        const __m512i in = _mm512_loadu_si512(x);
        for (int d = 0; d < 4; ++d) pair[d] = _mm512_permutexvar_epi16(taps.pairs[d], in);
    }
    const __m512i early = _mm512_add_epi32(_mm512_madd_epi16(pair[0], taps.weights[0]),
                                           _mm512_madd_epi16(pair[2], taps.weights[2]));
    const __m512i late = _mm512_add_epi32(_mm512_madd_epi16(pair[1], taps.weights[1]),
                                          _mm512_madd_epi16(pair[3], taps.weights[3]));
    return _mm512_permutex2var_epi16(quotients<shift>(early), taps.interleave, quotients<shift>(late));
}

}  // namespace ecgplug::taps512
