/*
 * Runs nettle's fixed sequence, init or key, then update, then digest, to fill a 32-byte Digest.
 * The in-memory functions report no errors, while sha256OfFile feeds one context piece by piece,
 * so its memory use does not grow with the file, and signals failure through an empty result.
 */
#include "host/content_hash.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <nettle/hmac.h>
#include <nettle/sha2.h>

namespace ecgplug::host {

Digest sha256(std::span<const std::uint8_t> bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    Digest digest{};
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest.data());
    return digest;
}

Digest hmacSha256(std::span<const std::uint8_t> key, std::string_view message) {
    hmac_sha256_ctx context;
    hmac_sha256_set_key(&context, key.size(), key.data());
    hmac_sha256_update(&context, message.size(), reinterpret_cast<const std::uint8_t*>(message.data()));
    Digest digest{};
    hmac_sha256_digest(&context, SHA256_DIGEST_SIZE, digest.data());
    return digest;
}

std::string hexOf(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High half first, so that 0x3A becomes "3a".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) { return hexOf(sha256(bytes)); }

std::optional<std::string> sha256OfFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot read the file for its SHA-256: ") + std::strerror(errno);
        return std::nullopt;
    }
    sha256_ctx context;
    sha256_init(&context);
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before it delivered data; nothing was hashed, so trying
        // again leaves the digest right.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // The text is built before the close, which may itself change errno.
            error = std::string("cannot read the file for its SHA-256: ") + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        // End of file; an empty file gets here at once and yields the digest of zero bytes, not an
        // error.
        if (got == 0) break;
        // A read may fill only part of the chunk; the rest holds stale bytes.
        sha256_update(&context, static_cast<std::size_t>(got), chunk);
    }
    ::close(fd);
    Digest digest{};
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest.data());
    return hexOf(digest);
}

}  // namespace ecgplug::host
