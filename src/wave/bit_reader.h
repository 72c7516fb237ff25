// Internal: the coded stream reader.
//
// A coded stream is streamLength (big-endian, taken as signed 16-bit, counting
// its own two bytes), then code bits, most significant bit of each byte first.
// Values are a run of 1-bits with a sign bit, or an escape (short, byte or word
// form) once the run reaches the run limit: 7 in the reference stream, 4 in a
// lead stream.
//
// A code that runs past the stream's end reads 0-bits. The reader supplies
// those zeros itself and never loads a byte at or beyond streamLength, so the
// stream needs no room behind it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "format/run_code.h"
#include "platform/cpu_paths.h"
#include "platform/no_branch.h"

namespace ecgplug {

using format::kLeadRunLimit;
using format::kReferenceRunLimit;

// Code bits ahead of the reader, held in a 64-bit window loaded from the
// byte of the bit position on.
struct BitReader {
    const std::uint8_t* stream;  // from the streamLength field on
    std::int32_t codeBytes;      // streamLength - 2, streamLength read as a signed 16-bit number
    std::int32_t lastWholeLoad;  // the last position from whose byte on 8 bytes are all code bytes
    std::uint64_t window;        // bits from `position` on, the next one in bit 63
    std::int32_t position;       // code bits taken
    std::int32_t windowEnd;      // position up to which the window holds stream bits
};

// Code tables, indexed by the next bits of the window: low 6 bits the code
// length in bits, the upper 10 bits four times the value as a signed number
// (-508 to 508). The lead word escape has its length and the value kWordMark
// (the 16-bit value follows in the window); the reference byte and word
// escapes are longer than the index and have length 0.
inline constexpr int kLeadTableBits = 16;
inline constexpr int kReferenceTableBits = 12;
inline constexpr std::int16_t kWordMark = -512;
extern const std::array<std::uint16_t, 1 << kLeadTableBits> kLeadCodeTable;
extern const std::array<std::uint16_t, 1 << kReferenceTableBits> kReferenceCodeTable;

// Reads the code tables through once, a load from each 64-byte line (2330
// lines, about 150 KB). A decode touches a few hundred of their lines (333 of
// the lead table's 2048 for a real recording), each one at random and at the
// head of a stream's chain of dependent lookups: when the tables are in
// memory but not in the processor's caches (the first decode after loading,
// once the host has done other work), every first use stalls its stream for a
// memory round trip, about 40 us in all. Read in order, the whole tables
// arrive in a fraction of that. Run at load, and by the decode driver before
// a thread's first decode and after a pause (platform::firstDecodeInAWhile;
// the driver then reads the library's code through as well);
// back-to-back decodes find the tables in the caches and skip it (about 1 us).
// `path` is the decode's: the tables it reads.
template <platform::LanesPath path>
void warmCodeTables();

extern template void warmCodeTables<platform::LanesPath::base>();
extern template void warmCodeTables<platform::LanesPath::avx512>();

inline void startReader(BitReader& reader, const std::uint8_t* stream) {
    reader.stream = stream;
    reader.codeBytes = static_cast<std::int16_t>((stream[0] << 8) | stream[1]) - 2;
    reader.lastWholeLoad = 8 * (reader.codeBytes - 8) + 7;
    reader.window = 0;
    reader.position = 0;
    reader.windowEnd = 0;
}

// Code bits not yet taken; below 0 once bits from behind the stream were taken.
// The reader is exhausted then: the byte being read (the cursor: 1 before the
// first bit, then the byte of the last bit taken) is at or beyond streamLength.
inline std::int32_t codeBitsLeft(const BitReader& reader) { return 8 * reader.codeBytes - reader.position; }
inline bool readerExhausted(const BitReader& reader) { return codeBitsLeft(reader) < 0; }

// The code bits from bit `position` on, the next one in bit 63: at least 57
// of them. Near the end byte by byte, with zeros from streamLength on.
inline std::uint64_t windowAt(const BitReader& reader, std::int32_t position) {
    const std::int32_t byte = position >> 3;
    std::uint64_t bytes = 0;
    if (position <= reader.lastWholeLoad) [[likely]] {
        std::memcpy(&bytes, reader.stream + 2 + byte, sizeof bytes);
        bytes = __builtin_bswap64(bytes);
    } else {
        for (std::int32_t b = byte; b < byte + 8; ++b)
            bytes = bytes << 8 | (b < reader.codeBytes ? reader.stream[2 + b] : 0u);
    }
    return bytes << (position & 7);
}

// Loads the window from the byte of the position on.
inline void refillWindow(BitReader& reader) {
    reader.window = windowAt(reader, reader.position);
    reader.windowEnd = 8 * (reader.position >> 3) + 64;
}

// The table-driven forms: one value times four, kept to 16 bits. The window
// must hold the whole code (at most 28 bits for a lead, 31 for the reference),
// so a refill serves two lead values.
//
// takeLeadValue: the value at the top of `window`, which then moves past its
// code; `position` grows by the code's length.
inline std::int16_t takeLeadValue(std::uint64_t& window, std::int32_t& position) {
    const std::uint16_t entry = kLeadCodeTable[static_cast<std::size_t>(window >> (64 - kLeadTableBits))];
    const int length = entry & 63;
    // The word escape: 1111 0000 0000, then the 16-bit value.
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(window >> 36) << 2);
    const auto tabled = static_cast<std::int16_t>(static_cast<std::int16_t>(entry) >> 6);
    const std::int16_t value = tabled == kWordMark ? word : tabled;
    window <<= length;
    position += length;
    return value;
}

inline std::int16_t takeLeadValue(BitReader& reader) { return takeLeadValue(reader.window, reader.position); }

// The code bits from bit `position` on in 32 bits, the next one in bit 31: at
// least 25 of them. Near the end byte by byte, with zeros from streamLength on.
inline std::uint32_t narrowWindowAt(const BitReader& reader, std::int32_t position) {
    const std::int32_t byte = position >> 3;
    std::uint32_t bytes = 0;
    if (byte + 4 <= reader.codeBytes) [[likely]] {
        std::memcpy(&bytes, reader.stream + 2 + byte, sizeof bytes);
        bytes = __builtin_bswap32(bytes);
    } else {
        for (std::int32_t b = byte; b < byte + 4; ++b)
            bytes = bytes << 8 | (b < reader.codeBytes ? reader.stream[2 + b] : 0u);
    }
    return bytes << (position & 7);
}

// The lead value at bit `position`, which then moves past its code, from a
// 32-bit window made afresh for every value: only the position runs from value
// to value, and no 64-bit shift is needed (the 32-bit build has none). The
// word escape's 16 bits come from a second window 12 bits on; it is rare in a
// recording, so a branch costs less than forming the word every time.
inline std::int16_t takeLeadValueAt(const BitReader& reader, std::int32_t& position) {
    const std::uint32_t window = narrowWindowAt(reader, position);
    const std::uint16_t entry = kLeadCodeTable[static_cast<std::size_t>(window >> (32 - kLeadTableBits))];
    auto value = static_cast<std::int16_t>(static_cast<std::int16_t>(entry) >> 6);
    if (value == kWordMark) [[unlikely]]
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(narrowWindowAt(reader, position + 12) >> 16) << 2);
    position += entry & 63;
    return value;
}

// The reference table does not reach byte and word escapes (1111111 0000,
// then w x with w not 0, or 0000 and 16 bits): the 8 bits after their prefix
// index kReferenceEscapeTable (byte form: length 19 and value; w = 0: length
// 31 and kWordMark). Both lookups are made every time, without a branch: byte
// escapes are frequent and follow no pattern a branch predictor could learn.
extern const std::array<std::uint16_t, 256> kReferenceEscapeTable;

// The tabled entry, or the escape's where the table gives length 0.
inline std::uint16_t pickReferenceEntry(std::uint16_t tabled, std::uint16_t escape) {
    return static_cast<std::uint16_t>(platform::chooseWithoutBranch(tabled, 63, tabled, escape));
}

inline std::int16_t takeReferenceValue(BitReader& reader) {
    const std::uint16_t tabled =
        kReferenceCodeTable[static_cast<std::size_t>(reader.window >> (64 - kReferenceTableBits))];
    const std::uint16_t escape =
        kReferenceEscapeTable[static_cast<std::size_t>((reader.window >> (64 - kReferenceRunLimit - 12)) & 0xFF)];
    const std::uint16_t entry = pickReferenceEntry(tabled, escape);
    const int length = entry & 63;
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(reader.window >> 33) << 2);
    const auto value = static_cast<std::int16_t>(static_cast<std::int16_t>(entry) >> 6);
    reader.window <<= length;
    reader.position += length;
    return value == kWordMark ? word : value;
}

// One or two reference values by one lookup: the chain of dependent steps
// that the stream's codes form is walked two codes a step wherever both lie in
// the first kReferenceTableBits bits. Entry by those bits: bits 0-3 the codes'
// length, bits 4-5 how many values (0: a byte or word escape, which
// kReferenceEscapeTable gives), bits 6-10 and 11-15 the values (signed, -7
// to 7).
extern const std::array<std::uint16_t, 1 << kReferenceTableBits> kReferencePairTable;

struct ReferencePair {
    std::int16_t first, second;  // times four; `second` only with count 2
    int count;                   // 1 or 2
    int length;                  // code bits
};

// `top`: the window's next bits in its highest 32; `word` the 16-bit value of
// a word escape at the top, times four.
inline ReferencePair referencePairAt(std::uint32_t top, std::int16_t word) {
    const std::uint16_t pair = kReferencePairTable[static_cast<std::size_t>(top >> (32 - kReferenceTableBits))];
    const std::uint16_t escape =
        kReferenceEscapeTable[static_cast<std::size_t>((top >> (32 - kReferenceRunLimit - 12)) & 0xFF)];
    const int count = (pair >> 4) & 3;
    const auto escaped = static_cast<std::int16_t>(static_cast<std::int16_t>(escape) >> 6);
    const auto first = static_cast<std::int16_t>((static_cast<std::int16_t>(pair << 5) >> 11) * 4);
    const auto second = static_cast<std::int16_t>((static_cast<std::int16_t>(pair) >> 11) * 4);
    if (count == 0) return {escaped == kWordMark ? word : escaped, second, 1, escape & 63};
    return {first, second, count, pair & 15};
}

// Stores one or two values from out on (out[1] is written either way) and
// answers how many; the window must hold kReferenceRunLimit + 24 bits.
inline int takeReferencePair(BitReader& reader, std::int16_t* out) {
    const auto top = static_cast<std::uint32_t>(reader.window >> 32);
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(reader.window >> 33) << 2);
    const ReferencePair pair = referencePairAt(top, word);
    out[0] = pair.first;
    out[1] = pair.second;
    if constexpr (platform::kWideRegisters) {
        reader.window <<= pair.length;
    } else {  // a double shift of two halves: no 64-bit shift by a variable count
        auto high = top;
        auto low = static_cast<std::uint32_t>(reader.window);
        high = (high << pair.length) | (low >> (32 - pair.length));
        low <<= pair.length;
        reader.window = static_cast<std::uint64_t>(high) << 32 | low;
    }
    reader.position += pair.length;
    return pair.count;
}

// takeReferenceValue for the 32-bit build: the 64-bit window taken as two
// 32-bit halves and moved on with a double shift (a code takes 1 to 31 bits),
// so that no 64-bit shift by a variable count is made; refilled as
// nextReferenceValue refills it. The same values and positions.
inline std::int16_t takeReferenceValueInHalves(BitReader& reader) {
    auto high = static_cast<std::uint32_t>(reader.window >> 32);
    auto low = static_cast<std::uint32_t>(reader.window);
    const std::uint16_t tabled = kReferenceCodeTable[static_cast<std::size_t>(high >> (32 - kReferenceTableBits))];
    const std::uint16_t escape =
        kReferenceEscapeTable[static_cast<std::size_t>((high >> (32 - kReferenceRunLimit - 12)) & 0xFF)];
    const std::uint16_t entry = pickReferenceEntry(tabled, escape);
    const int length = entry & 63;
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(high >> 1) << 2);
    const auto value = static_cast<std::int16_t>(static_cast<std::int16_t>(entry) >> 6);
    high = (high << length) | (low >> (32 - length));
    low <<= length;
    reader.window = static_cast<std::uint64_t>(high) << 32 | low;
    reader.position += length;
    return value == kWordMark ? word : value;
}

// The same for a reference value (a code of at most 31 bits: the byte escape's
// 19 fit the window; the word escape's 16 bits come from 15 bits on).
inline std::int16_t takeReferenceValueAt(const BitReader& reader, std::int32_t& position) {
    const std::uint32_t window = narrowWindowAt(reader, position);
    const std::uint16_t tabled = kReferenceCodeTable[static_cast<std::size_t>(window >> (32 - kReferenceTableBits))];
    const std::uint16_t escape =
        kReferenceEscapeTable[static_cast<std::size_t>((window >> (32 - kReferenceRunLimit - 12)) & 0xFF)];
    const std::uint16_t entry = pickReferenceEntry(tabled, escape);
    auto value = static_cast<std::int16_t>(static_cast<std::int16_t>(entry) >> 6);
    if (value == kWordMark) [[unlikely]]
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(narrowWindowAt(reader, position + 15) >> 16) << 2);
    position += entry & 63;
    return value;
}

}  // namespace ecgplug
