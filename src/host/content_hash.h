// SHA-256 and HMAC-SHA-256 for the host layer's fingerprints: the index's
// content hash, check's fixity manifest, the de-identification audit log and
// its keyed pseudonyms. nettle's plain functions over contexts of our own, so
// that nothing is shared (or locked) between the workers' threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ecgplug::host {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::span<const std::uint8_t> bytes);
Digest hmacSha256(std::span<const std::uint8_t> key, std::string_view message);

// Lowercase hex, two digits a byte.
std::string hexOf(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::span<const std::uint8_t> bytes);

// A whole file's SHA-256 as hex, read in chunks; nothing, with `error` saying
// why, when it cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path, std::string& error);

}  // namespace ecgplug::host
