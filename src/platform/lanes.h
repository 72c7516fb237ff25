// Internal: eight signed 16-bit samples side by side, and the few operations
// the waveform filter needs on them. Where the compiler targets SSE2 (every
// x86-64 build) each operation is one or two instructions; elsewhere (the
// 32-bit Windows build targets plain i686) they are plain loops. Both give the
// same numbers, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ecgplug::platform {

#if defined(__SSE2__)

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

// Eight rows of eight samples turned about: output row i holds sample i of
// every input row. Strides in samples.
inline void transposeEight(const std::int16_t* in, std::ptrdiff_t inStride, std::int16_t* out,
                           std::ptrdiff_t outStride) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
    __m128i a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; ++i) {
        b[4 * i] = _mm_unpacklo_epi32(a[4 * i], a[4 * i + 2]);
        b[4 * i + 1] = _mm_unpackhi_epi32(a[4 * i], a[4 * i + 2]);
        b[4 * i + 2] = _mm_unpacklo_epi32(a[4 * i + 1], a[4 * i + 3]);
        b[4 * i + 3] = _mm_unpackhi_epi32(a[4 * i + 1], a[4 * i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * i) * outStride), _mm_unpacklo_epi64(b[i], b[4 + i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * i + 1) * outStride), _mm_unpackhi_epi64(b[i], b[4 + i]));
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

template <int shift>
inline Lanes16 truncatedQuotients(Lanes32 low, Lanes32 high) {
    Lanes16 x;
    for (int i = 0; i < 4; ++i) {
        x.v[i] = static_cast<std::int16_t>(low.v[i] / (1 << shift));
        x.v[4 + i] = static_cast<std::int16_t>(high.v[i] / (1 << shift));
    }
    return x;
}

inline void transposeEight(const std::int16_t* in, std::ptrdiff_t inStride, std::int16_t* out,
                           std::ptrdiff_t outStride) {
    std::int16_t copy[8][8];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) copy[i][j] = in[i * inStride + j];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) out[i * outStride + j] = copy[j][i];
}

#endif

}  // namespace ecgplug::platform
