// Fixity beyond the record's own checksum, whose byte sum misses changes that
// cancel out: a SHA-256 per file, kept in a manifest of lines "HASH  PATH" as
// BagIt's manifest-sha256.txt has them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/content_hash.h"

namespace ecgplug::host {

struct ManifestEntry {
    std::string path;
    std::string sha256;
};

// "HASH  PATH\n" per entry, in the order given.
std::string manifestText(const std::vector<ManifestEntry>& entries);

// The manifest's entries by path; nothing (and `error`, naming the line) when
// a line is not a SHA-256 and a path.
std::optional<std::map<std::string, std::string>> parseManifest(const std::string& text, std::string& error);

}  // namespace ecgplug::host
