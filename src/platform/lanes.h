// Internal: eight signed 16-bit samples side by side, and the few operations
// the waveform filter and the lead derivation need on them. Where the compiler
// targets SSE2 (every x86-64 build, and the Windows DLL) each operation is one
// or two instructions; elsewhere, or with ECGPLUG_PLAIN_LANES (a test build
// that keeps the plain form tested on both targets), they are plain loops.
// Both give the same numbers, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(ECGPLUG_PLAIN_LANES)
#define ECGPLUG_SSE2_LANES 1
#include <emmintrin.h>
#endif

namespace ecgplug::platform {

#if defined(ECGPLUG_SSE2_LANES)

struct Lanes16 {
    __m128i v;  // 8 signed 16-bit lanes
};
struct Lanes32 {
    __m128i v;  // 4 signed 32-bit lanes
};

inline Lanes16 loadLanes(const std::int16_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline void storeLanes(std::int16_t* p, Lanes16 x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }
inline Lanes16 zeroLanes() { return {_mm_setzero_si128()}; }

// Lane by lane, 16-bit wrap-around: a + b, and x shifted right (rounding down).
inline Lanes16 addLanes(Lanes16 a, Lanes16 b) { return {_mm_add_epi16(a.v, b.v)}; }
inline Lanes16 subtractLanes(Lanes16 a, Lanes16 b) { return {_mm_sub_epi16(a.v, b.v)}; }
inline Lanes16 andLanes(Lanes16 a, Lanes16 b) { return {_mm_and_si128(a.v, b.v)}; }
inline Lanes16 orLanes(Lanes16 a, Lanes16 b) { return {_mm_or_si128(a.v, b.v)}; }
inline Lanes16 everyLane(std::int16_t x) { return {_mm_set1_epi16(x)}; }
template <int shift>
inline Lanes16 shiftLanesDown(Lanes16 x) { return {_mm_srai_epi16(x.v, shift)}; }

// a0 b0 a1 b1 a2 b2 a3 b3, and a4 b4 ... a7 b7.
inline Lanes16 interleaveLow(Lanes16 a, Lanes16 b) { return {_mm_unpacklo_epi16(a.v, b.v)}; }
inline Lanes16 interleaveHigh(Lanes16 a, Lanes16 b) { return {_mm_unpackhi_epi16(a.v, b.v)}; }

// first, second repeated: the weights of an interleaved pair.
inline Lanes16 pairWeights(std::int16_t first, std::int16_t second) {
    return {_mm_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(first) |
                                            (static_cast<std::uint32_t>(static_cast<std::uint16_t>(second)) << 16)))};
}

// Lane i: pairs[2i] x weights[2i] + pairs[2i+1] x weights[2i+1], from
// sign-extended samples (no overflow unless both pairs are -32768 x -32768).
inline Lanes32 multiplyAddPairs(Lanes16 pairs, Lanes16 weights) { return {_mm_madd_epi16(pairs.v, weights.v)}; }
inline Lanes32 add(Lanes32 a, Lanes32 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Lanes32 zeroSums() { return {_mm_setzero_si128()}; }
inline void storeSums(std::int32_t* p, Lanes32 x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v); }

// Lane i: cells p[k·stride] and p[k·stride + 1] of eight places k = 0 to 7,
// `first` the one, `second` the other.
inline void gatherPairs(const std::int16_t* p, std::ptrdiff_t stride, Lanes16& first, Lanes16& second) {
    auto pairAt = [&](int k) {
        std::int32_t pair;
        std::memcpy(&pair, p + k * stride, sizeof pair);
        return _mm_cvtsi32_si128(pair);
    };
    const __m128i low = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pairAt(0), pairAt(1)), _mm_unpacklo_epi32(pairAt(2), pairAt(3)));
    const __m128i high = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pairAt(4), pairAt(5)), _mm_unpacklo_epi32(pairAt(6), pairAt(7)));
    // Sign-extended halves of each 32-bit pair; packing them back never saturates.
    first.v = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
    second.v = _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
}

// Lane k of a, b, c, d to cells p[k·stride] to p[k·stride + 3], k = 0 to 7.
inline void scatterQuads(std::int16_t* p, std::ptrdiff_t stride, Lanes16 a, Lanes16 b, Lanes16 c, Lanes16 d) {
    const __m128i abLow = _mm_unpacklo_epi16(a.v, b.v), abHigh = _mm_unpackhi_epi16(a.v, b.v);
    const __m128i cdLow = _mm_unpacklo_epi16(c.v, d.v), cdHigh = _mm_unpackhi_epi16(c.v, d.v);
    const __m128i quads[4] = {_mm_unpacklo_epi32(abLow, cdLow), _mm_unpackhi_epi32(abLow, cdLow),
                              _mm_unpacklo_epi32(abHigh, cdHigh), _mm_unpackhi_epi32(abHigh, cdHigh)};
    for (int k = 0; k < 8; k += 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + k * stride), quads[k / 2]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + (k + 1) * stride), _mm_srli_si128(quads[k / 2], 8));
    }
}

// Each sum divided by 2^shift (1 to 15) truncating toward zero, cut to 16 bits:
// lanes 0-3 from `low`, 4-7 from `high`.
template <int shift>
inline Lanes16 truncatedQuotients(Lanes32 low, Lanes32 high) {
    auto quotient = [](__m128i s) {
        const __m128i belowZero = _mm_cmpgt_epi32(_mm_setzero_si128(), s);
        const __m128i q = _mm_add_epi32(s, _mm_and_si128(belowZero, _mm_set1_epi32((1 << shift) - 1)));
        return _mm_srai_epi32(_mm_slli_epi32(q, 16 - shift), 16);  // bits shift to shift + 15
    };
    return {_mm_packs_epi32(quotient(low.v), quotient(high.v))};
}

// Eight rows of eight samples turned about, in registers: afterwards r[i]
// holds sample i of every row.
inline void transposeLanes(Lanes16 r[8]) {
    __m128i a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm_unpacklo_epi16(r[2 * i].v, r[2 * i + 1].v);
        a[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i].v, r[2 * i + 1].v);
    }
    for (int i = 0; i < 2; ++i) {
        b[4 * i] = _mm_unpacklo_epi32(a[4 * i], a[4 * i + 2]);
        b[4 * i + 1] = _mm_unpackhi_epi32(a[4 * i], a[4 * i + 2]);
        b[4 * i + 2] = _mm_unpacklo_epi32(a[4 * i + 1], a[4 * i + 3]);
        b[4 * i + 3] = _mm_unpackhi_epi32(a[4 * i + 1], a[4 * i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        r[2 * i].v = _mm_unpacklo_epi64(b[i], b[4 + i]);
        r[2 * i + 1].v = _mm_unpackhi_epi64(b[i], b[4 + i]);
    }
}

#else

struct Lanes16 {
    std::int16_t v[8];
};
struct Lanes32 {
    std::int32_t v[4];
};

inline Lanes16 loadLanes(const std::int16_t* p) {
    Lanes16 x;
    std::memcpy(x.v, p, sizeof x.v);
    return x;
}
inline void storeLanes(std::int16_t* p, Lanes16 x) { std::memcpy(p, x.v, sizeof x.v); }
inline Lanes16 zeroLanes() { return {}; }

inline Lanes16 addLanes(Lanes16 a, Lanes16 b) {
    Lanes16 x;
    for (int i = 0; i < 8; ++i) x.v[i] = static_cast<std::int16_t>(a.v[i] + b.v[i]);
    return x;
}
inline Lanes16 subtractLanes(Lanes16 a, Lanes16 b) {
    Lanes16 x;
    for (int i = 0; i < 8; ++i) x.v[i] = static_cast<std::int16_t>(a.v[i] - b.v[i]);
    return x;
}
inline Lanes16 andLanes(Lanes16 a, Lanes16 b) {
    Lanes16 x;
    for (int i = 0; i < 8; ++i) x.v[i] = static_cast<std::int16_t>(a.v[i] & b.v[i]);
    return x;
}
inline Lanes16 orLanes(Lanes16 a, Lanes16 b) {
    Lanes16 x;
    for (int i = 0; i < 8; ++i) x.v[i] = static_cast<std::int16_t>(a.v[i] | b.v[i]);
    return x;
}
inline Lanes16 everyLane(std::int16_t x) { return {{x, x, x, x, x, x, x, x}}; }
template <int shift>
inline Lanes16 shiftLanesDown(Lanes16 x) {
    Lanes16 y;
    for (int i = 0; i < 8; ++i) y.v[i] = static_cast<std::int16_t>(x.v[i] >> shift);
    return y;
}

inline Lanes16 interleaveLow(Lanes16 a, Lanes16 b) {
    Lanes16 x;
    for (int i = 0; i < 4; ++i) {
        x.v[2 * i] = a.v[i];
        x.v[2 * i + 1] = b.v[i];
    }
    return x;
}
inline Lanes16 interleaveHigh(Lanes16 a, Lanes16 b) {
    Lanes16 x;
    for (int i = 0; i < 4; ++i) {
        x.v[2 * i] = a.v[4 + i];
        x.v[2 * i + 1] = b.v[4 + i];
    }
    return x;
}

inline Lanes16 pairWeights(std::int16_t first, std::int16_t second) {
    return {{first, second, first, second, first, second, first, second}};
}

inline Lanes32 multiplyAddPairs(Lanes16 pairs, Lanes16 weights) {
    Lanes32 s;
    for (int i = 0; i < 4; ++i)
        s.v[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(pairs.v[2 * i] * weights.v[2 * i]) +
                                           static_cast<std::uint32_t>(pairs.v[2 * i + 1] * weights.v[2 * i + 1]));
    return s;
}
inline Lanes32 add(Lanes32 a, Lanes32 b) {
    Lanes32 s;
    for (int i = 0; i < 4; ++i)
        s.v[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(a.v[i]) + static_cast<std::uint32_t>(b.v[i]));
    return s;
}
inline Lanes32 zeroSums() { return {}; }
inline void storeSums(std::int32_t* p, Lanes32 x) { std::memcpy(p, x.v, sizeof x.v); }

inline void gatherPairs(const std::int16_t* p, std::ptrdiff_t stride, Lanes16& first, Lanes16& second) {
    for (int k = 0; k < 8; ++k) {
        first.v[k] = p[k * stride];
        second.v[k] = p[k * stride + 1];
    }
}

inline void scatterQuads(std::int16_t* p, std::ptrdiff_t stride, Lanes16 a, Lanes16 b, Lanes16 c, Lanes16 d) {
    for (int k = 0; k < 8; ++k) {
        p[k * stride] = a.v[k];
        p[k * stride + 1] = b.v[k];
        p[k * stride + 2] = c.v[k];
        p[k * stride + 3] = d.v[k];
    }
}

template <int shift>
inline Lanes16 truncatedQuotients(Lanes32 low, Lanes32 high) {
    Lanes16 x;
    for (int i = 0; i < 4; ++i) {
        x.v[i] = static_cast<std::int16_t>(low.v[i] / (1 << shift));
        x.v[4 + i] = static_cast<std::int16_t>(high.v[i] / (1 << shift));
    }
    return x;
}

inline void transposeLanes(Lanes16 r[8]) {
    Lanes16 copy[8];
    for (int i = 0; i < 8; ++i) copy[i] = r[i];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) r[i].v[j] = copy[j].v[i];
}

#endif

// Eight rows of eight samples turned about: output row i holds sample i of
// every input row. Strides in samples.
inline void transposeEight(const std::int16_t* in, std::ptrdiff_t inStride, std::int16_t* out,
                           std::ptrdiff_t outStride) {
    Lanes16 r[8];
    for (int i = 0; i < 8; ++i) r[i] = loadLanes(in + i * inStride);
    transposeLanes(r);
    for (int i = 0; i < 8; ++i) storeLanes(out + i * outStride, r[i]);
}

}  // namespace ecgplug::platform
