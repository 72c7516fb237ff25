// The keyed hash behind de-identification (HMAC-SHA-256 with a key the user
// keeps in a file of their own) and the plain SHA-256 that the audit log gives
// of each file. The key is read once and never shown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ecgplug::host {

using Digest = std::array<std::uint8_t, 32>;

// A key file's bytes as they are (a trailing newline included).
struct DeidKey {
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::size_t kShortestKey = 16;

// Reads the key file at `path`. Refused, with `error` saying why (never what the
// key holds): a file that cannot be read, one that group or others may read or
// change, one that is not a regular file, or one shorter than kShortestKey bytes.
std::optional<DeidKey> readKeyFile(const std::string& path, std::string& error);

Digest keyedHash(const DeidKey& key, std::string_view message);
Digest sha256(std::span<const std::uint8_t> bytes);
// SHA-256 of a whole file; nothing when it cannot be read.
std::optional<Digest> fileSha256(const std::string& path);

std::string hexOf(std::span<const std::uint8_t> bytes);

}  // namespace ecgplug::host
