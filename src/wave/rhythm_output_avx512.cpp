#include "rhythm_output_avx512.h"

// g++ 12's AVX-512 headers start broadcasts from an undefined register, which
// its own -Wmaybe-uninitialized then reports.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "platform/lanes.h"
#include "rhythm_output.h"
#include "rhythm_output_avx2.h"

namespace ecgplug {
namespace {

#define ECGPLUG_AVX512 __attribute__((target("avx512f,avx512bw,avx512cd,avx512vl")))

constexpr int kStoredLeads = 8;
constexpr int kLaneCells = 8;
constexpr int kHeld = 2;         // held copies of the edge samples on each side
constexpr int kStepInputs = 16;  // input samples a step turns into 32 outputs

// Lead k's half-rate samples x[0..n-1] into area k from sample kHeld on, with
// x[0] twice before them and x[n-1] twice behind.
void spreadLeads(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads) {
    const std::int32_t areaSamples = 2 * n;
    std::int32_t t = 0;
    for (; t + kLaneCells <= n; t += kLaneCells)
        platform::transposeEight(lanes + kLaneCells * t, kLaneCells, leads + kHeld + t, areaSamples);
    for (; t < n; ++t)
        for (int k = 0; k < kStoredLeads; ++k) leads[areaSamples * k + kHeld + t] = lanes[kLaneCells * t + k];
    for (int k = 0; k < kStoredLeads; ++k) {
        std::int16_t* area = leads + areaSamples * k;
        area[0] = area[1] = area[kHeld];
        area[n + kHeld] = area[n + kHeld + 1] = area[n + kHeld - 1];
    }
}

// The word indices and weights of the four pairs of taps: 32-bit lane j
// (input k = k0 + j) takes samples k - 2 + d and k - 1 + d, read from the area
// at k0 + j + d.
struct Taps {
    __m512i pairs[4];    // d = 0 to 3
    __m512i weights[4];  // early outer, late inner, early inner, late outer
    __m512i interleave;  // early of k, late of k, for k = k0 to k0 + 15
};

ECGPLUG_AVX512 inline __m512i weights(std::int16_t first, std::int16_t second) {
    return _mm512_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(first) |
                                              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16)));
}

ECGPLUG_AVX512 Taps makeTaps() {
    Taps taps{};
    alignas(64) std::int16_t index[4][32];
    alignas(64) std::int16_t interleave[32];
    for (int d = 0; d < 4; ++d)
        for (int j = 0; j < kStepInputs; ++j) {
            index[d][2 * j] = static_cast<std::int16_t>(j + d);
            index[d][2 * j + 1] = static_cast<std::int16_t>(j + d + 1);
        }
    for (int j = 0; j < kStepInputs; ++j) {
        interleave[2 * j] = static_cast<std::int16_t>(2 * j);            // early's low half
        interleave[2 * j + 1] = static_cast<std::int16_t>(32 + 2 * j);   // late's low half
    }
    for (int d = 0; d < 4; ++d) taps.pairs[d] = _mm512_load_si512(index[d]);
    taps.interleave = _mm512_load_si512(interleave);
    taps.weights[0] = weights(-3, 29);
    taps.weights[1] = weights(-9, 111);
    taps.weights[2] = weights(111, -9);
    taps.weights[3] = weights(29, -3);
    return taps;
}

// Divided by 64 truncating toward zero.
ECGPLUG_AVX512 inline __m512i quotients(__m512i sums) {
    const __m512i belowZero = _mm512_srli_epi32(_mm512_srai_epi32(sums, 31), 26);  // 63 or 0
    return _mm512_srai_epi32(_mm512_add_epi32(sums, belowZero), 6);
}

// Outputs 2 k0 to 2 k0 + 31 from the inputs held at x = area + k0 on (x[k0 - 2]
// first): each the low 16 bits of its quotient.
ECGPLUG_AVX512 inline __m512i filtered(const std::int16_t* x, const Taps& taps) {
    const __m512i in = _mm512_loadu_si512(x);
    __m512i pair[4];
    for (int d = 0; d < 4; ++d) pair[d] = _mm512_permutexvar_epi16(taps.pairs[d], in);
    const __m512i early = _mm512_add_epi32(_mm512_madd_epi16(pair[0], taps.weights[0]),
                                           _mm512_madd_epi16(pair[2], taps.weights[2]));
    const __m512i late = _mm512_add_epi32(_mm512_madd_epi16(pair[1], taps.weights[1]),
                                          _mm512_madd_epi16(pair[3], taps.weights[3]));
    return _mm512_permutex2var_epi16(quotients(early), taps.interleave, quotients(late));
}

// Stores the step's outputs (those under `mask`) at `to` and adds them, in
// pairs, to `sum`.
ECGPLUG_AVX512 inline void storeStep(std::int16_t* to, __mmask32 mask, __m512i y, __m512i& sum) {
    _mm512_mask_storeu_epi16(to, mask, y);
    sum = _mm512_add_epi32(sum, _mm512_madd_epi16(_mm512_maskz_mov_epi16(mask, y), _mm512_set1_epi16(1)));
}

}  // namespace

ECGPLUG_AVX512 void outputRhythmAvx512(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads) {
    const std::int32_t areaSamples = 2 * n;
    spreadLeads(lanes, n, leads);
    const Taps taps = makeTaps();
    __m512i sums[kRhythmLeadAreas];
    for (__m512i& s : sums) s = _mm512_setzero_si512();
    auto area = [&](int k) { return leads + areaSamples * k; };
    const std::int32_t top = (n - 1) / kStepInputs * kStepInputs;
    auto stepMask = [&](std::int32_t k0) {
        const std::int32_t outputs = 2 * (n - k0);
        return outputs >= 32 ? static_cast<__mmask32>(~0u) : static_cast<__mmask32>((1u << outputs) - 1);
    };

    // I and II, and from them III, aVR, aVL, aVF as limbLeadLanes makes them.
    const __m512i one = _mm512_set1_epi16(1);
    for (std::int32_t k0 = top; k0 >= 0; k0 -= kStepInputs) {
        const __mmask32 mask = stepMask(k0);
        const __m512i i = filtered(area(0) + k0, taps);
        const __m512i ii = filtered(area(1) + k0, taps);
        const __m512i halfI = _mm512_srai_epi16(i, 1), halfII = _mm512_srai_epi16(ii, 1);
        const __m512i odd = _mm512_and_si512(_mm512_or_si512(i, ii), one);
        const __m512i derived[4] = {
            _mm512_sub_epi16(ii, i),
            _mm512_sub_epi16(_mm512_setzero_si512(), _mm512_add_epi16(_mm512_add_epi16(halfI, halfII), odd)),
            _mm512_sub_epi16(i, halfII),
            _mm512_sub_epi16(ii, halfI),
        };
        storeStep(area(0) + 2 * k0, mask, i, sums[0]);
        storeStep(area(1) + 2 * k0, mask, ii, sums[1]);
        for (int d = 0; d < 4; ++d) storeStep(area(kStoredLeads + d) + 2 * k0, mask, derived[d], sums[kStoredLeads + d]);
    }
    for (int k = 2; k < kStoredLeads; ++k)
        for (std::int32_t k0 = top; k0 >= 0; k0 -= kStepInputs)
            storeStep(area(k) + 2 * k0, stepMask(k0), filtered(area(k) + k0, taps), sums[k]);

    // Each area's mean: the sum over its samples divided by their count,
    // truncating toward zero, as a 16-bit number.
    std::int16_t means[kRhythmLeadAreas];
    for (int k = 0; k < kRhythmLeadAreas; ++k) {
        alignas(64) std::int32_t parts[16];
        _mm512_store_si512(parts, sums[k]);
        std::uint32_t total = 0;
        for (const std::int32_t part : parts) total += static_cast<std::uint32_t>(part);
        means[k] = static_cast<std::int16_t>(static_cast<std::int32_t>(total) / areaSamples);
    }
    subtractMeansAvx2(leads, areaSamples, means);
}

}  // namespace ecgplug
