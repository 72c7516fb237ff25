// Internal: record numbers are big-endian; caller buffers and the WaveBlock are
// in host order (little-endian on every supported target).
#pragma once

#include <cstdint>
#include <cstring>

namespace ecgplug {

inline std::uint16_t loadBe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline void storeBe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

// Host-order (little-endian) 16-bit values in caller buffers.
inline void storeHost16(void* p, std::uint16_t value) { std::memcpy(p, &value, sizeof value); }

inline std::uint16_t loadHost16(const void* p) {
    std::uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace ecgplug
