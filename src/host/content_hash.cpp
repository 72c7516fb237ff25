#include "host/content_hash.h"

#include <nettle/sha2.h>

namespace ecgplug::host {

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    // nettle's plain functions over a context of our own: nothing shared
    // between the index's threads.
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * SHA256_DIGEST_SIZE);
    for (const std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

}  // namespace ecgplug::host
