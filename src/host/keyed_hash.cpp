#include "host/keyed_hash.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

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
    if (key.bytes.size() < kShortestKey) {
        error = "the key file holds fewer than " + std::to_string(kShortestKey) + " bytes";
        return std::nullopt;
    }
    return key;
}

Digest keyedHash(const DeidKey& key, std::string_view message) {
    Digest digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.bytes.data(), static_cast<int>(key.bytes.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &length);
    return digest;
}

Digest sha256(std::span<const std::uint8_t> bytes) {
    Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

std::optional<Digest> fileSha256(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return sha256(bytes);
}

std::string hexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace ecgplug::host
