/*
 * Turns the half-rate lane rows of the stored leads into full-rate rhythm with the mean removed,
 * working in place in one area of 2n samples per lead. spreadLeads puts each lead's inputs at the
 * bottom of its area, and the filter then fills that area from the top down. The limb leads are
 * derived next from the filtered first two areas, and means are subtracted last, so the derivation
 * sees samples that still carry their offset. storeStep serves both producing stages and gathers
 * the sums the means are made from.
 */
#include "rhythm_output_avx512.h"

#include "format/leads.h"
#include "platform/lanes.h"
#include "rhythm_output.h"
#include "taps_avx512.h"

namespace ecgplug {
namespace {

using taps512::filtered;
using taps512::kHeld;
using taps512::kStepInputs;
using taps512::makeTaps;
using taps512::Taps;

constexpr int kStoredLeads = format::kStoredLeadCount;
constexpr int kLaneCells = 8;
constexpr int kRhythmShift = 6;  // the rhythm's divisor, 64
// The filter divides by shifting, so the shift and the format's divisor must change together.
static_assert(format::kRhythmDivisor == 1 << kRhythmShift);

// Lead k's half-rate samples x[0..n-1] into area k from sample kHeld on, with
// x[0] twice before them and x[n-1] twice behind.
void spreadLeads(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads) {
    // The stride between areas is the output length, twice the input, which leaves room for the
    // filter to expand each lead where it lies.
    const std::int32_t areaSamples = 2 * n;
    std::int32_t t = 0;
    for (; t + kLaneCells <= n; t += kLaneCells)
        platform::transposeEight(lanes + kLaneCells * t, kLaneCells, leads + kHeld + t, areaSamples);
    // Takes the rows left over from the blocks of eight: with n = 50, six blocks cover rows 0 to
    // 47 and this loop rows 48 and 49.
    for (; t < n; ++t)
        for (int k = 0; k < kStoredLeads; ++k) leads[areaSamples * k + kHeld + t] = lanes[kLaneCells * t + k];
    for (int k = 0; k < kStoredLeads; ++k) {
        std::int16_t* area = leads + areaSamples * k;
        // The filter reaches two samples to either side of its input, so the first and last inputs
        // need these copies. For n = 48 the samples fill 2 to 49, and 50 and 51 repeat sample 49.
        area[0] = area[1] = area[kHeld];
        area[n + kHeld] = area[n + kHeld + 1] = area[n + kHeld - 1];
    }
}

// Stores the step's outputs (those under `mask`) at `to` and adds them, in
// pairs, to `sum`.
ECGPLUG_AVX512 inline void storeStep(std::int16_t* to, __mmask32 mask, __m512i y, __m512i& sum) {
    _mm512_mask_storeu_epi16(to, mask, y);
    // Masked-out words count as zero, so samples beyond the area's end never enter the mean. Pairs
    // are widened to 32 bits: at n = 6000 a lane takes 375 steps of at most 65536 in magnitude,
    // far from overflow.
    sum = _mm512_add_epi32(sum, _mm512_madd_epi16(_mm512_maskz_mov_epi16(mask, y), _mm512_set1_epi16(1)));
}

}  // namespace

ECGPLUG_AVX512 void outputRhythmAvx512(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads,
                                       RhythmMeans& taken) {
    const std::int32_t areaSamples = 2 * n;
    spreadLeads(lanes, n, leads);
    const Taps taps = makeTaps();
    __m512i sums[kRhythmLeadAreas];
    for (__m512i& s : sums) s = _mm512_setzero_si512();
    auto area = [&](int k) { return leads + areaSamples * k; };
    // The highest multiple of 16 that still has an input: n = 50 gives 48, while n = 64 also gives
    // 48 and so avoids an empty step.
    const std::int32_t top = (n - 1) / kStepInputs * kStepInputs;
    auto stepMask = [&](std::int32_t k0) {
        const std::int32_t outputs = 2 * (n - k0);
        // A full step is chosen apart because shifting a 32-bit value by 32 is undefined. With n =
        // 50 and k0 = 48, four outputs remain and the mask is 0xF.
        return outputs >= 32 ? static_cast<__mmask32>(~0u) : static_cast<__mmask32>((1u << outputs) - 1);
    };

    for (int k = 0; k < kStoredLeads; ++k) {
        __m512i sum = _mm512_setzero_si512();  // in a register, not the array, along the loop
        // Going upward would overwrite inputs not yet read. The step at k0 = 16 writes from sample
        // 32 on, and the step at 0 then reads samples 0 to 31, loading them before it stores.
        for (std::int32_t k0 = top; k0 >= 0; k0 -= kStepInputs)
            storeStep(area(k) + 2 * k0, stepMask(k0), filtered<kRhythmShift>(area(k) + k0, taps), sum);
        sums[k] = sum;
    }
    // III, aVR, aVL, aVF from the filtered I and II, as limbLeadLanes makes them.
    const __m512i one = _mm512_set1_epi16(1);
    for (std::int32_t t = 0; t < areaSamples; t += 32) {
        const auto mask = areaSamples - t >= 32 ? static_cast<__mmask32>(~0u)
                                                : static_cast<__mmask32>((1u << (areaSamples - t)) - 1);
        const __m512i i = _mm512_maskz_loadu_epi16(mask, area(0) + t);
        const __m512i ii = _mm512_maskz_loadu_epi16(mask, area(1) + t);
        const __m512i halfI = _mm512_srai_epi16(i, 1), halfII = _mm512_srai_epi16(ii, 1);
        // Halving first keeps the sum within 16 bits, and this bit restores what the two shifts
        // dropped, rounding up: 3 and 5 give 1 + 2 + 1 = 4, and 3 and 4 also give 4.
        const __m512i odd = _mm512_and_si512(_mm512_or_si512(i, ii), one);
        storeStep(area(kStoredLeads) + t, mask, _mm512_sub_epi16(ii, i), sums[kStoredLeads]);
        storeStep(area(kStoredLeads + 1) + t, mask,
                  _mm512_sub_epi16(_mm512_setzero_si512(), _mm512_add_epi16(_mm512_add_epi16(halfI, halfII), odd)),
                  sums[kStoredLeads + 1]);
        storeStep(area(kStoredLeads + 2) + t, mask, _mm512_sub_epi16(i, halfII), sums[kStoredLeads + 2]);
        storeStep(area(kStoredLeads + 3) + t, mask, _mm512_sub_epi16(ii, halfI), sums[kStoredLeads + 3]);
    }

    // Each area's mean: the sum over its samples divided by their count,
    // truncating toward zero, as a 16-bit number.
    std::int16_t means[kRhythmLeadAreas];
    for (int k = 0; k < kRhythmLeadAreas; ++k) {
        alignas(64) std::int32_t parts[16];
        _mm512_store_si512(parts, sums[k]);
        std::uint32_t total = 0;
        for (const std::int32_t part : parts) total += static_cast<std::uint32_t>(part);
        // The quotient of 16-bit samples by their count fits 16 bits again. A total of -100 over
        // 96 samples gives -1, not -2.
        means[k] = static_cast<std::int16_t>(static_cast<std::int32_t>(total) / areaSamples);
        taken.lead[k] = means[k];
    }
    for (int k = 0; k < kRhythmLeadAreas; ++k) {
        const __m512i mean = _mm512_set1_epi16(means[k]);
        std::int16_t* samples = area(k);
        for (std::int32_t t = 0; t < areaSamples; t += 32) {
            const auto mask = areaSamples - t >= 32 ? static_cast<__mmask32>(~0u)
                                                    : static_cast<__mmask32>((1u << (areaSamples - t)) - 1);
            // The mask keeps the last store from running into the next area. The subtraction wraps
            // at 16 bits and does not saturate.
            _mm512_mask_storeu_epi16(samples + t, mask,
                                     _mm512_sub_epi16(_mm512_maskz_loadu_epi16(mask, samples + t), mean));
        }
    }
}

}  // namespace ecgplug
