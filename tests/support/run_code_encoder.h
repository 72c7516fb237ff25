// Test support: a small run-code encoder (values to a coded stream), for tests
// and benchmarks only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ecgtest {

// Bits, most significant bit of each byte first.
struct BitWriter {
    std::vector<std::uint8_t> bytes;
    std::size_t bitCount = 0;
    void put(std::uint32_t value, int count);  // the low `count` bits, highest first
};

// Appends one value in its shortest form for runLimit 4 or 7: 0; a run with a
// sign bit below the limit; else an escape, short (-7 to 7), byte (8 to 127 and
// -127 to -8) or word (the rest, -128 included).
void putRunValue(BitWriter& writer, std::int32_t value, int runLimit);

// A coded stream as the decode holds it: streamLength (big-endian, counting its
// two bytes), the code bytes (the last one padded with 0-bits), then zeros up to
// twice streamLength.
std::vector<std::uint8_t> encodeStream(const std::vector<std::int32_t>& values, int runLimit);

// The same framing around hand-written bits: '0' and '1', anything else ignored.
std::vector<std::uint8_t> streamFromBits(const std::string& bits);

// streamLength 2: no code bytes.
std::vector<std::uint8_t> emptyStream();

}  // namespace ecgtest
