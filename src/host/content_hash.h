// The SHA-256 of a file's bytes, as lowercase hex (nettle), so
// that an index tells copies apart from changed files.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ecgplug::host {

std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace ecgplug::host
