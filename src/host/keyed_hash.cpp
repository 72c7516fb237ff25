/*
 * Loads a user's key from disk and computes HMAC-SHA-256 digests with it. The reader opens the
 * path once and tests type and permissions on that open descriptor, so the file tested is the file
 * read even if the path is renamed meanwhile. The length is judged last, once all bytes are in.
 * Every refusal returns nothing and sets the error text.
 */
#include "host/keyed_hash.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ecgplug::host {

namespace {

// Permission bits a private key file must not have.
constexpr mode_t kSharedBits = S_IRWXG | S_IRWXO;

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::optional<DeidKey> readKeyFile(const std::string& path, std::string& error) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        error = errno == ELOOP ? "the key file is a symbolic link; name the file itself"
                               : std::string("cannot read the key file: ") + std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        error = "the key file is not a regular file";
        return std::nullopt;
    }
    // Any one group or other bit is enough to refuse: mode 0640 leaves 0040 here, while 0600 and
    // 0400 leave 0.
    if ((status.st_mode & kSharedBits) != 0) {
        ::close(descriptor);
        error = "the key file can be read or changed by others (mode " + modeText(status.st_mode) +
                "); make it private with chmod 600";
        return std::nullopt;
    }
    DeidKey key;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot read the key file: ") + std::strerror(errno);
            ::close(descriptor);
            return std::nullopt;
        }
        if (got == 0) break;
        key.bytes.insert(key.bytes.end(), buffer, buffer + got);
    }
    ::close(descriptor);
    // Raw bytes are counted, so 15 characters and a newline make 16 and pass.
    if (key.bytes.size() < kShortestKey) {
        error = "the key file holds fewer than " + std::to_string(kShortestKey) + " bytes";
        return std::nullopt;
    }
    return key;
}

Digest keyedHash(const DeidKey& key, std::string_view message) { return hmacSha256(key.bytes, message); }

}  // namespace ecgplug::host
