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

// The filter runs on four times the taps, so that a sum divided by 64
// truncating toward zero is the adjusted sum shifted down by 8: its low 16 bits
// are bytes 1 and 2 of each 32-bit lane, which a byte shuffle picks out. Byte
// shuffles and compares leave the processor's shift unit free; on 128-bit
// units that and the shuffles are what limit this pass.
static_assert(format::kRhythmDivisor == 64);
constexpr std::int16_t kTapScale = 4;
ECGPLUG_AVX2 inline __m256i quotientBytes(__m256i s) {
    const __m256i belowZero = _mm256_cmpgt_epi32(_mm256_setzero_si256(), s);
    return _mm256_add_epi32(s, _mm256_and_si256(belowZero, _mm256_set1_epi32(kTapScale * 64 - kTapScale)));
}

// The byte shuffle that moves bytes 1 and 2 of 32-bit lane i to bytes
// 4i + at and 4i + at + 1, zeros elsewhere (in each 128-bit half).
ECGPLUG_AVX2 inline __m256i quotientPlaces(int at) {
    alignas(16) std::int8_t places[16];
    for (int b = 0; b < 16; ++b) places[b] = -1;
    for (int i = 0; i < 4; ++i) {
        places[4 * i + at] = static_cast<std::int8_t>(4 * i + 1);
        places[4 * i + at + 1] = static_cast<std::int8_t>(4 * i + 2);
    }
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(places)));
}

// first, second repeated: the weights of an interleaved pair.
ECGPLUG_AVX2 inline __m256i weights(std::int16_t first, std::int16_t second) {
    return _mm256_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(first) |
                                              (static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16)));
}

ECGPLUG_AVX2 inline __m256i scaledWeights(std::int16_t first, std::int16_t second) {
    return weights(static_cast<std::int16_t>(kTapScale * first), static_cast<std::int16_t>(kTapScale * second));
}

ECGPLUG_AVX2 inline void store8(std::int16_t* p, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }

}  // namespace

ECGPLUG_AVX2 std::int32_t outputRhythmTilesAvx2(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads,
                                                std::int32_t sums[12]) {
    constexpr int kSteps = 4;  // input rows per tile, 8 output rows
    using format::kEarlyTaps;
    using format::kLateTaps;
    const __m256i earlyOuter = scaledWeights(kEarlyTaps[0], kEarlyTaps[1]);
    const __m256i earlyInner = scaledWeights(kEarlyTaps[2], kEarlyTaps[3]);
    const __m256i lateInner = scaledWeights(kLateTaps[0], kLateTaps[1]);
    const __m256i lateOuter = scaledWeights(kLateTaps[2], kLateTaps[3]);
    const __m256i ones = weights(1, 1);
    const __m128i one = _mm_set1_epi16(1);
    const __m256i earlyPlaces = quotientPlaces(0), latePlaces = quotientPlaces(2);
    const std::int32_t areaSamples = 2 * n;

    const __m256i x0 = spreadRow(lanes, 0);
    __m256i xp1 = spreadRow(lanes, n > 1 ? 1 : 0);
    __m256i pm2 = pairs(x0, x0), pm1 = pm2, p0 = pairs(x0, xp1);
    __m256i total[4];  // leads i | i + 4
    __m128i limbTotal[4];  // III, aVR, aVL, aVF
    for (__m256i& t : total) t = _mm256_setzero_si256();
    for (__m128i& t : limbTotal) t = _mm_setzero_si128();

    std::int32_t k = 0;
    for (; k + kSteps + 1 < n; k += kSteps) {
        // Step s: 32-bit cell i of each half holds output rows 2s and 2s + 1
        // of lead i (low half) and lead i + 4 (high half).
        __m256i rows[kSteps];
        for (int s = 0; s < kSteps; ++s) {
            const __m256i xp2 = spreadRow(lanes, k + s + 2);
            const __m256i pp1 = pairs(xp1, xp2);
            const __m256i early = _mm256_add_epi32(_mm256_madd_epi16(pm2, earlyOuter), _mm256_madd_epi16(p0, earlyInner));
            const __m256i late = _mm256_add_epi32(_mm256_madd_epi16(pm1, lateInner), _mm256_madd_epi16(pp1, lateOuter));
            rows[s] = _mm256_or_si256(_mm256_shuffle_epi8(quotientBytes(early), earlyPlaces),
                                      _mm256_shuffle_epi8(quotientBytes(late), latePlaces));
            pm2 = pm1;
            pm1 = p0;
            p0 = pp1;
            xp1 = xp2;
        }
        // The 32-bit cells turned about within each half: out[i] = the eight
        // rows of lead i | of lead i + 4.
        const __m256i a0 = _mm256_unpacklo_epi32(rows[0], rows[1]), a1 = _mm256_unpackhi_epi32(rows[0], rows[1]);
        const __m256i a2 = _mm256_unpacklo_epi32(rows[2], rows[3]), a3 = _mm256_unpackhi_epi32(rows[2], rows[3]);
        const __m256i out[4] = {_mm256_unpacklo_epi64(a0, a2), _mm256_unpackhi_epi64(a0, a2),
                                _mm256_unpacklo_epi64(a1, a3), _mm256_unpackhi_epi64(a1, a3)};

        // Limb leads from I and II, all in 16 bits as in the 8-lane form.
        const __m128i i = _mm256_castsi256_si128(out[0]), ii = _mm256_castsi256_si128(out[1]);
        const __m128i halfI = _mm_srai_epi16(i, 1), halfII = _mm_srai_epi16(ii, 1);
        const __m128i odd = _mm_and_si128(_mm_or_si128(i, ii), one);
        const __m128i limb[4] = {
            _mm_sub_epi16(ii, i),
            _mm_sub_epi16(_mm_setzero_si128(), _mm_add_epi16(_mm_add_epi16(halfI, halfII), odd)),
            _mm_sub_epi16(i, halfII),
            _mm_sub_epi16(ii, halfI),
        };

        const std::int32_t first = 2 * k;
        for (int l = 0; l < 4; ++l) {
            store8(leads + areaSamples * l + first, _mm256_castsi256_si128(out[l]));
            store8(leads + areaSamples * (l + 4) + first, _mm256_extracti128_si256(out[l], 1));
            total[l] = _mm256_add_epi32(total[l], _mm256_madd_epi16(out[l], ones));
            store8(leads + areaSamples * (8 + l) + first, limb[l]);
            limbTotal[l] = _mm_add_epi32(limbTotal[l], _mm_madd_epi16(limb[l], _mm256_castsi256_si128(ones)));
        }
    }

    auto addParts = [&](int area, const std::int32_t* parts) {
        std::uint32_t sum = static_cast<std::uint32_t>(sums[area]);
        for (int p = 0; p < 4; ++p) sum += static_cast<std::uint32_t>(parts[p]);
        sums[area] = static_cast<std::int32_t>(sum);
    };
    for (int l = 0; l < 4; ++l) {
        alignas(32) std::int32_t parts[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), total[l]);
        addParts(l, parts);
        addParts(l + 4, parts + 4);
        _mm_store_si128(reinterpret_cast<__m128i*>(parts), limbTotal[l]);
        addParts(8 + l, parts);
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
