// The two frame fields that no item delivers: the record's own length and its
// stored checksum (big-endian 16-bit numbers at record offsets 0 and 20). The
// tool reads them only to report the checksum, to tell a truncated file, and to
// save exactly the record's bytes; every other field comes through the exports.
// Valid after the first item call, which removes an "HDR" prefix.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ecgplug::host {

inline std::optional<std::uint16_t> frameNumber(std::span<const std::uint8_t> record, std::size_t offset) {
    if (record.size() < offset + 2) return std::nullopt;
    return static_cast<std::uint16_t>(record[offset] << 8 | record[offset + 1]);
}

inline std::optional<std::uint16_t> storedTotalLength(std::span<const std::uint8_t> record) {
    return frameNumber(record, 0);
}

inline std::optional<std::uint16_t> storedChecksum(std::span<const std::uint8_t> record) {
    return frameNumber(record, 20);
}

}  // namespace ecgplug::host
