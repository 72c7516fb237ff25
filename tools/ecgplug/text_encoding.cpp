/*
 * Widens one-byte text to UTF-8, narrows it back, and cuts text at a zero byte; narrowing gives up
 * on the whole text at the first sequence that does not fit.
 */
#include "text_encoding.h"

namespace ecgcli {

std::string latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            // 0xE9 becomes 0xC3 0xA9: the top two bits go in the lead byte, the low six in the
            // next.
            text.push_back(static_cast<char>(0xC0 | byte >> 6));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

std::optional<std::string> utf8ToLatin1(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            continue;
        }
        // Only two-byte sequences for U+0080 to U+00FF fit a record byte.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= text.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        bytes.push_back(static_cast<char>((lead & 0x03) << 6 | (next & 0x3F)));
        ++i;
    }
    return bytes;
}

// The result views the caller's storage and must not outlive it; without a zero byte it is the
// whole input.
std::string_view untilZero(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace ecgcli
