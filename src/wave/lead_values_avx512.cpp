#include "lead_values_avx512.h"

#include "avx512_target.h"
#include "bit_reader.h"

namespace ecgplug {
namespace {

constexpr int kLanes = 8;                      // streams side by side, cells of a lane row
constexpr int kRowsPerStep = 4;                // values per lane from one 128-bit window
constexpr int kReferenceValuesPerStep = 8;     // 2400 reference values over 312 steps
constexpr int kAheadWords = 4;                 // 256 bits: a step's 112 and the next one's 128 from 7 bits in

// One code of the run code (run limit 4) at the top of each lane's window:
// its length in bits and four times its value (the low 16 bits count).
struct LaneCodes {
    __m512i length;
    __m512i value;
};

// The code worked out from its bits rather than looked up: a run of n 1-bits,
// then for n = 1 to 3 a 0 and the sign bit, for n >= 4 an escape whose form
// the first 1-bit behind the run tells. The next code waits for the length,
// and every vector step takes two cycles on some processors, so the length
// takes few of them: leading-zero counts of words made so that they stop
// early (e = min(n, 4); the 1-bit behind the run, found within 9 places),
// each turned into a length by a byte shuffle, which reads table byte 0 (a
// 0) for the upper bytes of each lane. No mask register is on the way (a
// compare into one and a blend take longer). The value is made beside.
ECGPLUG_AVX512 inline LaneCodes laneCodes(__m512i window) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi64(1);
    // ~window with bit 59 set: its leading zeros are e.
    const __m512i e = _mm512_lzcnt_epi64(_mm512_ternarylogic_epi64(window, zero, _mm512_set1_epi64(1LL << 59), 0xAF));
    // window with the run's 4 bits cleared and bit 51 set: 4 + the place of
    // the first 1-bit behind the run, 4 to 12 (4 to 7 short, 8 to 11 byte, 12
    // word form).
    const __m512i behind = _mm512_lzcnt_epi64(_mm512_ternarylogic_epi64(
        window, _mm512_set1_epi64(0x0FFFFFFFFFFFFFFFLL), _mm512_set1_epi64(1LL << 51), 0xEA));
    const __m512i escapes = _mm512_srai_epi64(_mm512_slli_epi64(e, 61), 63);  // all ones where e = 4
    // Byte k of each 16: the length for index k (e + 1, or behind).
    const __m512i runLengths = _mm512_set4_epi32(0, 0, 0x05, 0x04030100);
    const __m512i escapeLengths = _mm512_set4_epi32(0x1C, 0x10101010, 0x08080808, 0);
    const __m512i runLength = _mm512_shuffle_epi8(runLengths, _mm512_add_epi64(e, one));
    const __m512i escapeLength = _mm512_shuffle_epi8(escapeLengths, behind);
    // escapes ? escapeLength : runLength, bit by bit.
    const __m512i length = _mm512_ternarylogic_epi64(escapes, escapeLength, runLength, 0xCA);

    // n below 4: n bits, the 0, the sign (n = 0: the 0 alone, value 0).
    const __m512i sign = _mm512_srli_epi64(_mm512_sllv_epi64(window, _mm512_add_epi64(e, one)), 63);
    const __m512i negate = _mm512_sub_epi64(zero, sign);
    const __m512i runValue = _mm512_sub_epi64(_mm512_xor_si512(e, negate), negate);
    // Short form v - 8; byte form u = 16 w + x: u - 8 up to 127, u - 263
    // above; word form the 16 bits behind 0000 0000.
    const __m512i eight = _mm512_set1_epi64(8);
    const __m512i shortValue = _mm512_sub_epi64(_mm512_and_si512(_mm512_srli_epi64(window, 56), _mm512_set1_epi64(15)), eight);
    __m512i byteValue = _mm512_sub_epi64(_mm512_and_si512(_mm512_srli_epi64(window, 48), _mm512_set1_epi64(255)), eight);
    byteValue = _mm512_mask_sub_epi64(byteValue, _mm512_cmpgt_epi64_mask(byteValue, _mm512_set1_epi64(127)), byteValue,
                                      _mm512_set1_epi64(255));
    __m512i escapeValue = _mm512_mask_blend_epi64(_mm512_cmpge_epu64_mask(behind, eight), shortValue, byteValue);
    escapeValue = _mm512_mask_blend_epi64(_mm512_cmpeq_epi64_mask(behind, _mm512_set1_epi64(12)), escapeValue,
                                          _mm512_srli_epi64(window, 36));
    const __m512i value = _mm512_mask_blend_epi64(_mm512_test_epi64_mask(escapes, escapes), runValue, escapeValue);
    return {length, _mm512_slli_epi64(value, 2)};
}

// Each lane's 128-bit window (high, low) moved on by `count` bits (1 to 63).
ECGPLUG_AVX512 inline void moveOn(__m512i& high, __m512i& low, __m512i count) {
    high = _mm512_shldv_epi64(high, low, count);
    low = _mm512_sllv_epi64(low, count);
}

// Each lane's 32 code bytes from the byte of its position on, as four 64-bit
// words, the first code byte on top, and the bit position of the first one.
struct AheadWords {
    __m512i words[kAheadWords];
    __m512i from;  // the position rounded down to its byte
};

// The first `wordCount` words of the lanes in `lanes` (from the byte of `from`
// on) from the bytes left in their streams and zeros behind them. Rare: a lane meets it in its last few steps before its
// stream ends, and, once the stream is used up, with zeros that it need not
// read (the reader's end test is made byte by byte).
ECGPLUG_AVX512 void wordsNearEnd(const BitReader* readers, __mmask8 lanes, __m512i from, __m512i* gathered,
                                  int wordCount) {
    alignas(64) long long positions[kLanes];
    alignas(64) long long words[kAheadWords][kLanes];
    _mm512_store_si512(positions, from);
    for (int w = 0; w < wordCount; ++w) _mm512_store_si512(words[w], gathered[w]);
    for (int i = 0; i < kLanes; ++i) {
        if ((lanes >> i & 1) == 0) continue;
        const auto at = static_cast<std::int32_t>(positions[i]);
        if (codeBitsLeft(readers[i]) - at <= 0) continue;  // zeros only: the gather left them
        for (int w = 0; w < wordCount; ++w)
            words[w][i] = static_cast<long long>(windowAt(readers[i], at + 64 * w));  // byte-aligned: 64 bits
    }
    for (int w = 0; w < wordCount; ++w) gathered[w] = _mm512_load_si512(words[w]);
}

// The words from each lane's position on (the position itself: 0 to 119 bits
// behind `from`), as the window (high, low) of its next four codes.
ECGPLUG_AVX512 inline void windowFrom(const AheadWords& ahead, __m512i position, __m512i& high, __m512i& low) {
    const __m512i behind = _mm512_sub_epi64(position, ahead.from);
    const __mmask8 secondWord = _mm512_cmpge_epu64_mask(behind, _mm512_set1_epi64(64));
    const __m512i a = _mm512_mask_blend_epi64(secondWord, ahead.words[0], ahead.words[1]);
    const __m512i b = _mm512_mask_blend_epi64(secondWord, ahead.words[1], ahead.words[2]);
    const __m512i c = _mm512_mask_blend_epi64(secondWord, ahead.words[2], ahead.words[3]);
    const __m512i shift = _mm512_and_si512(behind, _mm512_set1_epi64(63));
    high = _mm512_shldv_epi64(a, b, shift);
    low = _mm512_shldv_epi64(b, c, shift);
}

}  // namespace

ECGPLUG_AVX512 std::int32_t decodeLeadValuesAvx512(const CodedStreams& streams, std::int32_t valueCount,
                                                   std::int16_t* values, ReferenceValues* beside, std::int16_t* lanes) {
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
    // The 32 bytes from a lane's byte on lie inside its code bytes up to here.
    const __m512i aheadLoadLimit =
        _mm512_sub_epi64(_mm512_load_si512(lastWholeLoad), _mm512_set1_epi64(64 * (kAheadWords - 1)));
    // The same for 16 bytes.
    const __m512i wideLoadLimit = _mm512_sub_epi64(_mm512_load_si512(lastWholeLoad), _mm512_set1_epi64(64));
    // Byte order reversed within each 64-bit lane: the first code byte on top.
    const __m512i reverse = _mm512_set4_epi32(0x08090A0B, 0x0C0D0E0F, 0x00010203, 0x04050607);
    // The words from each lane's byte on. A lane whose 32 bytes would reach
    // behind its code bytes is not gathered: its words are made from the bytes
    // that are left and zeros (all zeros once the stream has ended, where it
    // goes on decoding value 0, as the zeros behind a stream spell), so a
    // short stream does not hold the others back.
    auto gatherAhead = [&](__m512i position) ECGPLUG_AVX512 {
        AheadWords ahead;
        const __mmask8 nearEnd = _mm512_cmpgt_epi64_mask(position, aheadLoadLimit);
        const __m512i at = _mm512_add_epi64(start, _mm512_srli_epi64(position, 3));
        for (int w = 0; w < kAheadWords; ++w)
            ahead.words[w] = _mm512_shuffle_epi8(
                _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), static_cast<__mmask8>(~nearEnd),
                                            _mm512_add_epi64(at, _mm512_set1_epi64(8 * w)), base, 1),
                reverse);
        ahead.from = _mm512_and_si512(position, _mm512_set1_epi64(~7LL));
        if (nearEnd != 0) [[unlikely]]
            wordsNearEnd(readers, nearEnd, ahead.from, ahead.words, kAheadWords);
        return ahead;
    };
    __m512i position = _mm512_setzero_si512();  // code bits taken, per lane
    __m512i level = _mm512_setzero_si512();     // the last value (low 16 bits)
    __m128i quarter = _mm_setzero_si128();      // the last value / 4, 16-bit lanes

    // A copy of the reference reader, so that its state can stay in registers.
    ReferenceValues reference = beside != nullptr ? *beside : ReferenceValues{};
    std::int32_t referenceSafe = 0;  // values before the reference stream's end test
    std::int32_t m = 0;
    // Four values per window: four codes take at most 112 bits, the window 128.
    // With 32 vector registers (x86-64) each step's words are gathered at the
    // start of the step before, from its position then, so that the gathers'
    // wait lies beside the chain of codes rather than on it: 112 bits on (plus
    // the 7 of the byte), the next window still lies in the 256 bits gathered.
    // A 32-bit build, with 8, would keep those words in memory between the
    // steps, which costs more than the wait: it gathers each step's 128 bits
    // at the step's start.
    constexpr bool kGatherAhead = platform::kWideRegisters;
    AheadWords ahead{};
    if constexpr (kGatherAhead) ahead = gatherAhead(position);
    for (; m + kRowsPerStep <= valueCount; m += kRowsPerStep) {
        __m512i high, low;
        if constexpr (kGatherAhead) {
            windowFrom(ahead, position, high, low);
            ahead = gatherAhead(position);
        } else {
            const __mmask8 nearEnd = _mm512_cmpgt_epi64_mask(position, wideLoadLimit);
            const __m512i at = _mm512_add_epi64(start, _mm512_srli_epi64(position, 3));
            __m512i words[2];
            for (int w = 0; w < 2; ++w)
                words[w] = _mm512_shuffle_epi8(
                    _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), static_cast<__mmask8>(~nearEnd),
                                                _mm512_add_epi64(at, _mm512_set1_epi64(8 * w)), base, 1),
                    reverse);
            if (nearEnd != 0) [[unlikely]]
                wordsNearEnd(readers, nearEnd, _mm512_and_si512(position, _mm512_set1_epi64(~7LL)), words, 2);
            const __m512i behind = _mm512_and_si512(position, _mm512_set1_epi64(7));
            high = _mm512_shldv_epi64(words[0], words[1], behind);
            low = _mm512_sllv_epi64(words[1], behind);
        }
#pragma GCC unroll 4
        for (int r = 0; r < kRowsPerStep; ++r) {
            const LaneCodes code = laneCodes(high);
            if (r + 1 < kRowsPerStep) moveOn(high, low, code.length);
            position = _mm512_add_epi64(position, code.length);
            level = _mm512_add_epi64(level, code.value);
            const __m128i row = _mm512_cvtepi64_epi16(level);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + kLanes * (m + r)), row);
            // The half-rate rows of this value, off the chain of codes.
            const __m128i v = _mm_srai_epi16(row, 2);
            const std::int32_t valueIndex = m + r;
            if (valueIndex == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), row);
            } else {
                auto* late = reinterpret_cast<__m128i*>(lanes + kLanes * (2 * valueIndex - 1));
                _mm_storeu_si128(late, _mm_add_epi16(v, _mm_add_epi16(_mm_add_epi16(quarter, quarter), quarter)));
                _mm_storeu_si128(late + 1, _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(v, v), v), quarter));
            }
            quarter = v;
            if (beside != nullptr) takeReferenceValuesInRuns(reference, referenceSafe, kReferenceValuesPerStep / kRowsPerStep);
        }
    }
    if (beside != nullptr) *beside = reference;
    const std::int32_t interpolated = m;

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
    return interpolated;
}

}  // namespace ecgplug
