#include "rhythm_output_avx2.h"

#include <immintrin.h>

#include "format/filter_taps.h"

namespace ecgplug {
namespace {

#define ECGPLUG_AVX2 __attribute__((target("avx2")))

constexpr int kLanes = 8;  // cells of a lane row

// Row j of the input spread for pairing: 64-bit quarters q0 q0 q1 q1, so that
// a 16-bit interleave of two spread rows is (x_a, x_b) of leads 0-3 in the low
// half and of leads 4-7 in the high half, as one multiply-add wants them.
ECGPLUG_AVX2 inline __m256i spreadRow(const std::int16_t* lanes, std::int32_t j) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + kLanes * j));
    return _mm256_permute4x64_epi64(_mm256_castsi128_si256(row), _MM_SHUFFLE(1, 1, 0, 0));
}

ECGPLUG_AVX2 inline __m256i pairs(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }

// Sums divided by 64 truncating toward zero, then the low 16 bits of each
// quotient (bits 6 to 21 of the adjusted sum), kept as 32-bit lanes.
static_assert(format::kRhythmDivisor == 64);
ECGPLUG_AVX2 inline __m256i quotients(__m256i s) {
    const __m256i belowZero = _mm256_srai_epi32(s, 31);
    const __m256i q = _mm256_add_epi32(s, _mm256_and_si256(belowZero, _mm256_set1_epi32(63)));
    return _mm256_srai_epi32(_mm256_slli_epi32(q, 10), 16);
}

// first, second repeated: the weights of an interleaved pair.
ECGPLUG_AVX2 inline __m256i weights(std::int16_t first, std::int16_t second) {
    return _mm256_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(first) |
                                              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16)));
}

ECGPLUG_AVX2 inline void store8(std::int16_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

}  // namespace

ECGPLUG_AVX2 std::int32_t outputRhythmTilesAvx2(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads,
                                                std::int32_t sums[12]) {
    constexpr int kSteps = 4;  // input rows per tile, 8 output rows
    using format::kEarlyTaps;
    using format::kLateTaps;
    const __m256i earlyOuter = weights(kEarlyTaps[0], kEarlyTaps[1]), earlyInner = weights(kEarlyTaps[2], kEarlyTaps[3]);
    const __m256i lateInner = weights(kLateTaps[0], kLateTaps[1]), lateOuter = weights(kLateTaps[2], kLateTaps[3]);
    const __m256i ones = weights(1, 1), one = _mm256_set1_epi16(1);
    const std::int32_t areaSamples = 2 * n;

    const __m256i x0 = spreadRow(lanes, 0);
    __m256i xp1 = spreadRow(lanes, n > 1 ? 1 : 0);
    __m256i pm2 = pairs(x0, x0), pm1 = pm2, p0 = pairs(x0, xp1);
    __m256i total[6];  // leads 2i and 2i + 1 (i < 4), then III | aVR, aVF | aVL
    for (__m256i& t : total) t = _mm256_setzero_si256();

    std::int32_t k = 0;
    for (; k + kSteps + 1 < n; k += kSteps) {
        __m256i rows[kSteps];  // output rows 2s | 2s + 1, leads in lanes
        for (int s = 0; s < kSteps; ++s) {
            const __m256i xp2 = spreadRow(lanes, k + s + 2);
            const __m256i pp1 = pairs(xp1, xp2);
            const __m256i early = _mm256_add_epi32(_mm256_madd_epi16(pm2, earlyOuter), _mm256_madd_epi16(p0, earlyInner));
            const __m256i late = _mm256_add_epi32(_mm256_madd_epi16(pm1, lateInner), _mm256_madd_epi16(pp1, lateOuter));
            // Packing works within halves: early 0-3, late 0-3 | early 4-7, late 4-7.
            const __m256i packed = _mm256_packs_epi32(quotients(early), quotients(late));
            rows[s] = _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
            pm2 = pm1;
            pm1 = p0;
            p0 = pp1;
            xp1 = xp2;
        }
        // Eight rows turned about, the 8-lane steps done in both halves at once:
        // y[i] = row i | row i + 4 gives out[i] = lead 2i | lead 2i + 1.
        const __m256i y0 = _mm256_permute2x128_si256(rows[0], rows[2], 0x20);
        const __m256i y1 = _mm256_permute2x128_si256(rows[0], rows[2], 0x31);
        const __m256i y2 = _mm256_permute2x128_si256(rows[1], rows[3], 0x20);
        const __m256i y3 = _mm256_permute2x128_si256(rows[1], rows[3], 0x31);
        const __m256i a0 = _mm256_unpacklo_epi16(y0, y1), a1 = _mm256_unpackhi_epi16(y0, y1);
        const __m256i a2 = _mm256_unpacklo_epi16(y2, y3), a3 = _mm256_unpackhi_epi16(y2, y3);
        const __m256i b[4] = {_mm256_unpacklo_epi32(a0, a2), _mm256_unpackhi_epi32(a0, a2),
                              _mm256_unpacklo_epi32(a1, a3), _mm256_unpackhi_epi32(a1, a3)};
        __m256i out[6];
        for (int i = 0; i < 4; ++i) out[i] = _mm256_permute4x64_epi64(b[i], _MM_SHUFFLE(3, 1, 2, 0));

        // Limb leads from x = I | II and its halves swapped, all in 16 bits as
        // in the 8-lane form: III | aVR, and aVF | aVL.
        const __m256i x = out[0];
        const __m256i swapped = _mm256_permute4x64_epi64(x, _MM_SHUFFLE(1, 0, 3, 2));
        const __m256i half = _mm256_srai_epi16(x, 1), halfSwapped = _mm256_srai_epi16(swapped, 1);
        const __m256i odd = _mm256_and_si256(_mm256_or_si256(x, swapped), one);
        const __m256i aVR = _mm256_sub_epi16(_mm256_setzero_si256(),
                                             _mm256_add_epi16(_mm256_add_epi16(half, halfSwapped), odd));
        out[4] = _mm256_blend_epi32(_mm256_sub_epi16(swapped, x), aVR, 0xF0);
        out[5] = _mm256_sub_epi16(swapped, half);

        const std::int32_t first = 2 * k;
        constexpr int kAreaOfHalf[6][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {11, 10}};
        for (int i = 0; i < 6; ++i) {
            store8(leads + areaSamples * kAreaOfHalf[i][0] + first, _mm256_castsi256_si128(out[i]));
            store8(leads + areaSamples * kAreaOfHalf[i][1] + first, _mm256_extracti128_si256(out[i], 1));
            total[i] = _mm256_add_epi32(total[i], _mm256_madd_epi16(out[i], ones));
        }
    }

    constexpr int kAreaOfHalf[6][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {11, 10}};
    for (int i = 0; i < 6; ++i) {
        alignas(32) std::int32_t parts[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), total[i]);
        for (int h = 0; h < 2; ++h) {
            std::uint32_t sum = static_cast<std::uint32_t>(sums[kAreaOfHalf[i][h]]);
            for (int p = 0; p < 4; ++p) sum += static_cast<std::uint32_t>(parts[4 * h + p]);
            sums[kAreaOfHalf[i][h]] = static_cast<std::int32_t>(sum);
        }
    }
    return k;
}

ECGPLUG_AVX2 void subtractMeansAvx2(std::int16_t* leads, std::int32_t areaSamples, const std::int16_t means[12]) {
    constexpr int kWide = 16;  // samples per register
    for (int k = 0; k < 12; ++k) {
        const __m256i mean = _mm256_set1_epi16(means[k]);
        std::int16_t* area = leads + areaSamples * k;
        std::int32_t t = 0;
        for (; t + kWide <= areaSamples; t += kWide) {
            auto* at = reinterpret_cast<__m256i*>(area + t);
            _mm256_storeu_si256(at, _mm256_sub_epi16(_mm256_loadu_si256(at), mean));
        }
        for (; t < areaSamples; ++t) area[t] = static_cast<std::int16_t>(area[t] - means[k]);
    }
}

}  // namespace ecgplug
