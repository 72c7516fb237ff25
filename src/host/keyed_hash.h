// The keyed hash behind de-identification: HMAC-SHA-256 with a key the user
// keeps in a file of their own. The key is read once and never shown.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/content_hash.h"

namespace ecgplug::host {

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

}  // namespace ecgplug::host
