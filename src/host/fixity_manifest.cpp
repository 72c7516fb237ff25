#include "host/fixity_manifest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace ecgplug::host {

namespace {

constexpr std::size_t kDigestHexLength = 64;

bool isDigest(const std::string& text) {
    if (text.size() != kDigestHexLength) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

std::optional<std::string> sha256OfFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot read the file for its SHA-256: ") + std::strerror(errno);
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool fine = context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    unsigned char chunk[1 << 16];
    while (fine) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot read the file for its SHA-256: ") + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        fine = EVP_DigestUpdate(context.get(), chunk, static_cast<std::size_t>(got)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!fine || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        error = "cannot compute the SHA-256";
        return std::nullopt;
    }
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string manifestText(const std::vector<ManifestEntry>& entries) {
    std::string text;
    for (const ManifestEntry& entry : entries) text += entry.sha256 + "  " + entry.path + "\n";
    return text;
}

std::optional<std::map<std::string, std::string>> parseManifest(const std::string& text, std::string& error) {
    std::map<std::string, std::string> digests;
    std::size_t start = 0;
    for (std::size_t number = 1; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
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
        digests[line.substr(path)] = digest;
    }
    return digests;
}

}  // namespace ecgplug::host
