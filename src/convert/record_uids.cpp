/*
 * Hashes a role together with a record's digest and prints the first 16 bytes as one decimal
 * number behind a fixed prefix.
 */
#include "record_uids.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <nettle/sha2.h>

namespace ecgplug::convert {

namespace {

constexpr std::size_t kUidHashBytes = 16;  // 128 bits, as a UUID holds

// The decimal digits of a big-endian unsigned number, by long division.
std::string decimalOf(std::array<std::uint8_t, kUidHashBytes> number) {
    std::string digits;
    bool nonZero = true;
    // Each pass divides the whole number by ten and yields its lowest digit: 300, held as bytes 1
    // and 44, becomes 30, 3, 0 and gives 0, 0, 3 before the reversal. Zero still takes one pass
    // and gives "0".
    while (nonZero) {
        unsigned remainder = 0;
        nonZero = false;
        for (std::uint8_t& byte : number) {
            const unsigned value = remainder * 256 + byte;
            // remainder is at most 9, so value is at most 2559 and the quotient fits a byte.
            byte = static_cast<std::uint8_t>(value / 10);
            remainder = value % 10;
            nonZero = nonZero || byte != 0;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

}  // namespace

std::string sha256Digest(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::string digest(SHA256_DIGEST_SIZE, '\0');
    sha256_digest(&context, SHA256_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(digest.data()));
    return digest;
}

std::string recordUid(const std::string& recordDigest, std::string_view role) {
    // Rewording a role changes the UIDs of records already converted under it.
    const std::string hash = sha256Digest(std::string(role) + ":" + recordDigest);
    std::array<std::uint8_t, kUidHashBytes> number{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(hash.data()), kUidHashBytes, number.begin());
    return "2.25." + decimalOf(number);
}

}  // namespace ecgplug::convert
