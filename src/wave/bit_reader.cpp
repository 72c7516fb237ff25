#include "bit_reader.h"

#include "record/byte_order.h"

namespace ecgplug {
namespace {

// The table entry for the code that `bits` (tableBits of them, the first bit
// highest) begin with; 0 when the code is longer than tableBits.
constexpr std::uint16_t codeEntry(std::uint32_t bits, int tableBits, int runLimit) {
    int taken = 0;
    auto next = [&](int count) {
        const std::uint32_t field = (bits >> (tableBits - taken - count)) & ((1u << count) - 1);
        taken += count;
        return static_cast<std::int32_t>(field);
    };
    auto entry = [&](std::int32_t value) {
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value * 4 * 32) |
                                          static_cast<std::uint32_t>(taken));
    };
    int run = 0;
    while (run < runLimit && next(1) == 1) ++run;
    if (run == 0) return entry(0);
    if (run < runLimit) return entry(next(1) == 0 ? run : -run);
    if (taken + 4 > tableBits) return 0;
    const std::int32_t v = next(4);
    if (v != 0) return entry(v - 8);
    if (taken + 8 > tableBits) return 0;
    const std::int32_t w = next(4);
    if (w == 0) return 0;  // word form: 16 more bits, in no table
    const std::int32_t u = 16 * w + next(4);
    return entry(u - 8 <= 127 ? u - 8 : u - 263);
}

template <std::size_t size>
constexpr std::array<std::uint16_t, size> makeCodeTable(int tableBits, int runLimit) {
    std::array<std::uint16_t, size> table{};
    for (std::uint32_t bits = 0; bits < size; ++bits) table[bits] = codeEntry(bits, tableBits, runLimit);
    return table;
}

}  // namespace

constexpr std::array<std::uint16_t, 1 << kLeadTableBits> kLeadCodeTable =
    makeCodeTable<1 << kLeadTableBits>(kLeadTableBits, kLeadRunLimit);
constexpr std::array<std::uint16_t, 1 << kReferenceTableBits> kReferenceCodeTable =
    makeCodeTable<1 << kReferenceTableBits>(kReferenceTableBits, kReferenceRunLimit);

void startReader(BitReader& reader, const std::uint8_t* stream) {
    reader.stream = stream;
    reader.streamLength = static_cast<std::int16_t>(loadBe16(stream));
    reader.window = 0;
    reader.windowBits = 0;
    reader.nextByte = 2;
}

void refillWindowNearEnd(BitReader& reader) {
    while (reader.windowBits <= 56) {
        const std::uint64_t byte = reader.nextByte < reader.streamLength ? reader.stream[reader.nextByte] : 0;
        reader.window |= byte << (56 - reader.windowBits);
        reader.windowBits += 8;
        ++reader.nextByte;
    }
}

std::int32_t readEscape(BitReader& reader) {
    const auto v = static_cast<std::int32_t>(readBits(reader, 4));
    if (v != 0) return v - 8;
    const auto w = static_cast<std::int32_t>(readBits(reader, 4));
    if (w != 0) {
        const std::int32_t u = 16 * w + static_cast<std::int32_t>(readBits(reader, 4));
        return u - 8 <= 127 ? u - 8 : u - 263;
    }
    return static_cast<std::int16_t>(readBits(reader, 16));
}

std::int32_t readLongCode(BitReader& reader, int runLimit) {
    readBits(reader, runLimit);  // the run of 1-bits that announces the escape
    return readEscape(reader);
}

namespace {

template <int runLimit>
std::int32_t takeValue(BitReader& reader) {
    const std::uint16_t entry = codeTableEntry<runLimit>(reader);
    const int length = entry & 31;
    if (length == 0) return readLongCode(reader, runLimit);
    reader.window <<= length;
    reader.windowBits -= length;
    return (static_cast<std::int16_t>(entry) >> 5) / 4;
}

}  // namespace

std::int32_t readRunValue(BitReader& reader, int runLimit) {
    if (reader.windowBits < 32) refillWindow(reader);
    return runLimit == kLeadRunLimit ? takeValue<kLeadRunLimit>(reader) : takeValue<kReferenceRunLimit>(reader);
}

}  // namespace ecgplug
