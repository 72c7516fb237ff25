/*
 * Writes and reads the text of a checksum manifest, one digest and path per line. manifestText
 * produces what parseManifest accepts, and the parser also takes tabs, CRLF line ends, blank lines
 * and upper-case digests.
 */
#include "host/fixity_manifest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace ecgplug::host {

namespace {

// SHA-256 has 256 bits, at four bits per hex digit.
constexpr std::size_t kDigestHexLength = 64;

// Accepts lower case only; parseManifest folds the digest first.
bool isDigest(const std::string& text) {
    if (text.size() != kDigestHexLength) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::string manifestText(const std::vector<ManifestEntry>& entries) {
    std::string text;
    for (const ManifestEntry& entry : entries) text += entry.sha256 + "  " + entry.path + "\n";
    return text;
}

// The first malformed line rejects the whole text, and only then is `error` set. Empty text gives
// an empty map, not a failure.
std::optional<std::map<std::string, std::string>> parseManifest(const std::string& text, std::string& error) {
    std::map<std::string, std::string> digests;
    std::size_t start = 0;
    // Blank lines are counted too, so the number in the error matches the line in the file.
    for (std::size_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without a newline this passes the end of the text, which stops the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // HASH, then one or more spaces or tabs, then the path as it is.
        const std::size_t gap = line.find_first_of(" \t");
        const std::size_t path = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        std::string digest = line.substr(0, gap);
        for (char& c : digest)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (path == std::string::npos || !isDigest(digest)) {
            error = "line " + std::to_string(number) + " is not 'SHA256  PATH'";
            return std::nullopt;
        }
        // The path runs to the end of the line, inner spaces included. A path listed twice keeps
        // its last digest.
        digests[line.substr(path)] = digest;
    }
    return digests;
}

}  // namespace ecgplug::host
