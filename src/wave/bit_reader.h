// Internal: the coded stream reader.
//
// A coded stream is streamLength (big-endian, taken as signed 16-bit, counting
// its own two bytes), then code bits, most significant bit of each byte first.
// Values are a run of 1-bits with a sign bit, or an escape (short, byte or word
// form) once the run reaches the run limit: 7 in the reference stream, 4 in a
// lead stream.
//
// The stream lies in a zero-filled buffer of twice its length, so a code that
// runs past the end reads 0-bits. The reader supplies those zeros itself and
// never loads a byte at or beyond streamLength.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace ecgplug {

inline constexpr int kReferenceRunLimit = 7;
inline constexpr int kLeadRunLimit = 4;

// Code bits ahead of the reader, held in a 64-bit window.
struct BitReader {
    const std::uint8_t* stream;  // from the streamLength field on
    std::int32_t streamLength;   // bytes, the field read as a signed 16-bit number
    std::uint64_t window;        // bits not yet taken, the next one in bit 63
    std::int32_t windowBits;     // bits of window that hold stream bits (0 to 64)
    std::int32_t nextByte;       // stream byte that enters the window next
};

// Code tables, indexed by the next bits of the window: low 5 bits the code
// length in bits (0: longer than the index, decode the escape bit by bit), the
// upper 11 bits four times the value as a signed number.
inline constexpr int kLeadTableBits = 16;       // every lead code but the word escape
inline constexpr int kReferenceTableBits = 12;  // every reference code but byte and word escapes
extern const std::array<std::uint16_t, 1 << kLeadTableBits> kLeadCodeTable;
extern const std::array<std::uint16_t, 1 << kReferenceTableBits> kReferenceCodeTable;

void startReader(BitReader& reader, const std::uint8_t* stream);

// True once the byte being read (the cursor: 1 before the first bit, then the
// byte of the last bit taken) is at or beyond streamLength, that is once more
// than the stream's code bits have been taken.
inline bool readerExhausted(const BitReader& reader) {
    const std::int32_t bitsTaken = 8 * (reader.nextByte - 2) - reader.windowBits;
    return bitsTaken > 8 * (reader.streamLength - 2);
}

void refillWindowNearEnd(BitReader& reader);

// Leaves at least 56 bits in the window.
inline void refillWindow(BitReader& reader) {
    if (reader.windowBits >= 56) return;
    if (reader.nextByte + 8 <= reader.streamLength) {
        std::uint64_t bytes;
        std::memcpy(&bytes, reader.stream + reader.nextByte, sizeof bytes);
        bytes = __builtin_bswap64(bytes);
        // Whole bytes that fit are counted; the bits of a partly fitting byte sit
        // where they belong and are loaded again, unchanged, next time.
        reader.window |= bytes >> reader.windowBits;
        const std::int32_t loaded = (63 - reader.windowBits) >> 3;
        reader.nextByte += loaded;
        reader.windowBits += 8 * loaded;
        return;
    }
    refillWindowNearEnd(reader);
}

// count: 1 to 16. The next count bits, the first in the highest place.
inline std::uint32_t readBits(BitReader& reader, int count) {
    if (reader.windowBits < count) refillWindow(reader);
    const auto bits = static_cast<std::uint32_t>(reader.window >> (64 - count));
    reader.window <<= count;
    reader.windowBits -= count;
    return bits;
}

inline std::uint32_t readBit(BitReader& reader) { return readBits(reader, 1); }

// An escape value: short form -7 to +7, byte form +-8 to +-127, word form any
// 16-bit number.
std::int32_t readEscape(BitReader& reader);

// The run code and escape of a code longer than the table's index.
std::int32_t readLongCode(BitReader& reader, int runLimit);

// The table entry for the code at the front of the window.
template <int runLimit>
inline std::uint16_t codeTableEntry(const BitReader& reader) {
    if constexpr (runLimit == kLeadRunLimit)
        return kLeadCodeTable[static_cast<std::size_t>(reader.window >> (64 - kLeadTableBits))];
    else
        return kReferenceCodeTable[static_cast<std::size_t>(reader.window >> (64 - kReferenceTableBits))];
}

// One value times four, kept to 16 bits. The window must hold the whole code,
// or at least the table's index bits when the code is longer (the long form
// refills as it reads).
template <int runLimit>
inline std::int16_t takeScaledValue(BitReader& reader) {
    const std::uint16_t entry = codeTableEntry<runLimit>(reader);
    const int length = entry & 31;
    if (length == 0) [[unlikely]]
        return static_cast<std::int16_t>(4 * readLongCode(reader, runLimit));
    reader.window <<= length;
    reader.windowBits -= length;
    return static_cast<std::int16_t>(static_cast<std::int16_t>(entry) >> 5);
}

// runLimit: kReferenceRunLimit or kLeadRunLimit. One signed value of the run code
// (not scaled).
std::int32_t readRunValue(BitReader& reader, int runLimit);

}  // namespace ecgplug
