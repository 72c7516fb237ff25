#include "lead_values_avx512.h"

// g++ 12's AVX-512 headers start broadcasts from an undefined register, which
// its own -Wmaybe-uninitialized then reports.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "bit_reader.h"

namespace ecgplug {
namespace {

#define ECGPLUG_AVX512 __attribute__((target("avx512f,avx512bw,avx512cd,avx512vl")))

constexpr int kLanes = 8;                      // streams side by side, cells of a lane row
constexpr int kReferenceValuesPerStep = 4;     // 2400 reference values over 625 steps of two rows

// One code of the run code (run limit 4) at the top of each lane's window:
// its length in bits and four times its value (the low 16 bits count).
struct LaneCodes {
    __m512i length;
    __m512i value;
};

// The code worked out from its bits rather than looked up: a run of n 1-bits
// (found by counting the leading zeros of the window's complement), then for
// n = 1 to 3 a 0 and the sign bit, for n >= 4 an escape whose form the next
// 4 and 8 bits tell.
ECGPLUG_AVX512 inline LaneCodes laneCodes(__m512i window) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i run = _mm512_lzcnt_epi64(_mm512_xor_si512(window, _mm512_set1_epi64(-1)));
    // n below 4: n bits, the 0, the sign (n = 0: the 0 alone, value 0).
    const __m512i sign = _mm512_srli_epi64(_mm512_sllv_epi64(window, _mm512_add_epi64(run, one)), 63);
    const __m512i negate = _mm512_sub_epi64(zero, sign);
    __m512i value = _mm512_sub_epi64(_mm512_xor_si512(run, negate), negate);
    __m512i length = _mm512_add_epi64(_mm512_add_epi64(run, one), _mm512_min_epu64(run, one));
    // n = 4: 4 bits v (v - 8 unless 0), else 4 bits w (byte form unless 0),
    // else the 16-bit word.
    const __mmask8 escape = _mm512_cmpge_epu64_mask(run, _mm512_set1_epi64(kLeadRunLimit));
    const __m512i fifteen = _mm512_set1_epi64(15);
    const __m512i v = _mm512_and_si512(_mm512_srli_epi64(window, 56), fifteen);
    const __m512i w = _mm512_and_si512(_mm512_srli_epi64(window, 52), fifteen);
    const __mmask8 shortForm = escape & _mm512_test_epi64_mask(v, v);
    const __mmask8 longForm = escape & static_cast<__mmask8>(~_mm512_test_epi64_mask(v, v));
    const __mmask8 byteForm = longForm & _mm512_test_epi64_mask(w, w);
    const __mmask8 wordForm = longForm & static_cast<__mmask8>(~_mm512_test_epi64_mask(w, w));
    // Byte form: u = 16 w + x; u - 8 up to 127, u - 263 above.
    const __m512i eight = _mm512_set1_epi64(8);
    __m512i byteValue = _mm512_sub_epi64(_mm512_and_si512(_mm512_srli_epi64(window, 48), _mm512_set1_epi64(255)), eight);
    byteValue = _mm512_mask_sub_epi64(byteValue, _mm512_cmpgt_epi64_mask(byteValue, _mm512_set1_epi64(127)), byteValue,
                                      _mm512_set1_epi64(255));
    value = _mm512_mask_mov_epi64(value, shortForm, _mm512_sub_epi64(v, eight));
    value = _mm512_mask_mov_epi64(value, byteForm, byteValue);
    value = _mm512_mask_mov_epi64(value, wordForm, _mm512_srli_epi64(window, 36));
    length = _mm512_mask_mov_epi64(length, shortForm, _mm512_set1_epi64(8));
    length = _mm512_mask_mov_epi64(length, byteForm, _mm512_set1_epi64(16));
    length = _mm512_mask_mov_epi64(length, wordForm, _mm512_set1_epi64(28));
    return {length, _mm512_slli_epi64(value, 2)};
}

}  // namespace

ECGPLUG_AVX512 void decodeLeadValuesAvx512(const CodedStreams& streams, std::int32_t valueCount, std::int16_t* values,
                                           ReferenceValues* beside) {
    BitReader readers[kLanes];
    // Each lane's code bytes as an offset from the first stream's bytes, so
    // that one gather reads all eight windows.
    const std::uint8_t* base = streams.leadStreams[0];
    alignas(64) long long codeStart[kLanes];
    alignas(64) long long lastWholeLoad[kLanes];
    for (int i = 0; i < kLanes; ++i) {
        startReader(readers[i], streams.leadStreams[i]);
        codeStart[i] = static_cast<long long>(reinterpret_cast<std::uintptr_t>(streams.leadStreams[i]) -
                                              reinterpret_cast<std::uintptr_t>(base)) + 2;
        lastWholeLoad[i] = readers[i].lastWholeLoad;
    }
    const __m512i start = _mm512_load_si512(codeStart);
    const __m512i wholeLoadLimit = _mm512_load_si512(lastWholeLoad);
    // Byte order reversed within each 64-bit lane: the first code byte on top.
    const __m512i reverse = _mm512_set4_epi32(0x08090A0B, 0x0C0D0E0F, 0x00010203, 0x04050607);
    const __m512i seven = _mm512_set1_epi64(7);
    __m512i position = _mm512_setzero_si512();  // code bits taken, per lane
    __m512i level = _mm512_setzero_si512();     // the last value (low 16 bits)

    // A copy of the reference reader, so that its state can stay in registers.
    ReferenceValues reference = beside != nullptr ? *beside : ReferenceValues{};
    std::int32_t m = 0;
    // Two values per window (two codes take at most 56 bits, a window holds at
    // least 57), while every lane's 8 bytes lie inside its code bytes.
    for (; m + 2 <= valueCount; m += 2) {
        if (_mm512_cmpgt_epi64_mask(position, wholeLoadLimit) != 0) break;
        const __m512i at = _mm512_add_epi64(start, _mm512_srli_epi64(position, 3));
        __m512i window = _mm512_shuffle_epi8(_mm512_i64gather_epi64(at, base, 1), reverse);
        window = _mm512_sllv_epi64(window, _mm512_and_si512(position, seven));
        const LaneCodes first = laneCodes(window);
        const LaneCodes second = laneCodes(_mm512_sllv_epi64(window, first.length));
        position = _mm512_add_epi64(position, _mm512_add_epi64(first.length, second.length));
        level = _mm512_add_epi64(level, first.value);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + kLanes * m), _mm512_cvtepi64_epi16(level));
        level = _mm512_add_epi64(level, second.value);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + kLanes * (m + 1)), _mm512_cvtepi64_epi16(level));
        if (beside != nullptr) takeReferenceValues(reference, kReferenceValuesPerStep);
    }
    if (beside != nullptr) *beside = reference;

    // The rest one value at a time, with the zeros behind each stream's end.
    alignas(64) long long positions[kLanes];
    alignas(64) long long levels[kLanes];
    _mm512_store_si512(positions, position);
    _mm512_store_si512(levels, level);
    for (int i = 0; i < kLanes; ++i) {
        auto at = static_cast<std::int32_t>(positions[i]);
        auto last = static_cast<std::int16_t>(levels[i]);
        for (std::int32_t r = m; r < valueCount; ++r) {
            last = static_cast<std::int16_t>(last + takeLeadValueAt(readers[i], at));
            values[kLanes * r + i] = last;
        }
    }
}

}  // namespace ecgplug
