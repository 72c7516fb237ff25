// Internal: values that read items deliver without taking them from a record
// field (an empty text, a count, the scale constant).
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace ecgplug {

struct ConstantValue {
    std::array<std::uint8_t, 16> bytes{};
    int written = 0;  // bytes written, at most size
    int size = 0;     // size, least bufferSize and answer
};

constexpr ConstantValue emptyText() { return {{0}, 1, 1}; }
// The digit zero and its terminator; the third byte answered is left as it was.
constexpr ConstantValue digitZeroText() { return {{'0', 0}, 2, 3}; }
constexpr ConstantValue zeroBytes(int size) { return {{}, size, size}; }
constexpr ConstantValue hostU16(std::uint16_t value) {
    const auto bytes = std::bit_cast<std::array<std::uint8_t, 2>>(value);
    return {{bytes[0], bytes[1]}, 2, 2};
}
constexpr ConstantValue hostSingle(float value) {
    const auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(value);
    return {{bytes[0], bytes[1], bytes[2], bytes[3]}, 4, 4};
}

}  // namespace ecgplug
