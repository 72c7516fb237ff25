// Test support: the run code read bit by bit with the library's BitReader (its
// window and zeros past the end), beside the table-driven forms the library
// decodes with.
#pragma once

#include <cstdint>

#include "wave/bit_reader.h"

namespace ecgtest {

// count: 1 to 16. The next count bits, the first in the highest place.
inline std::uint32_t readBits(ecgplug::BitReader& reader, int count) {
    if (reader.windowEnd - reader.position < count) ecgplug::refillWindow(reader);
    const auto bits = static_cast<std::uint32_t>(reader.window >> (64 - count));
    reader.window <<= count;
    reader.position += count;
    return bits;
}

inline std::uint32_t readBit(ecgplug::BitReader& reader) { return readBits(reader, 1); }

// An escape value: short form -7 to +7, byte form +-8 to +-127, word form any
// 16-bit number.
inline std::int32_t readEscape(ecgplug::BitReader& reader) {
    const auto v = static_cast<std::int32_t>(readBits(reader, 4));
    if (v != 0) return v - 8;
    const auto w = static_cast<std::int32_t>(readBits(reader, 4));
    if (w != 0) {
        const std::int32_t u = 16 * w + static_cast<std::int32_t>(readBits(reader, 4));
        return u - 8 <= 127 ? u - 8 : u - 263;
    }
    return static_cast<std::int16_t>(readBits(reader, 16));
}

// runLimit: kReferenceRunLimit or kLeadRunLimit. One signed value of the run
// code (not scaled).
inline std::int32_t readRunValue(ecgplug::BitReader& reader, int runLimit) {
    int run = 0;
    while (run < runLimit && readBit(reader) == 1) ++run;
    if (run == 0) return 0;
    if (run < runLimit) return readBit(reader) == 0 ? run : -run;
    return readEscape(reader);
}

}  // namespace ecgtest
