#include "host/text_encoding.h"

#include <cerrno>
#include <vector>

#include <iconv.h>

namespace ecgplug::host {

namespace {

// Chosen once, from the command line, before any text is converted.
std::string& chosenEncoding() {
    static std::string name = kDefaultRecordEncoding;
    return name;
}

const char* chosenEncodingName() { return chosenEncoding().c_str(); }

// A byte that the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90 and 0x9D
// in Windows-1252) reads as the character of the same number, U+0080 to U+00FF,
// and such a character writes back as that byte: every record text reads and
// writes back unchanged. A byte that the code page assigns never reads so.
std::string unassignedByteAsUtf8(unsigned char byte) {
    return {static_cast<char>(0xC0 | byte >> 6), static_cast<char>(0x80 | (byte & 0x3F))};
}

// How an input byte that cannot be converted goes on.
enum class OnFailure { fail, byteAsCharacter, characterAsByte };

std::optional<std::string> convertWithIconv(std::string_view input, const char* to, const char* from, OnFailure onFailure);

// The byte that `text` (UTF-8) begins with a character of U+0080 to U+00FF for,
// when the code page leaves that byte unassigned; nothing otherwise.
std::optional<unsigned char> unassignedByteOf(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    const auto next = static_cast<unsigned char>(text[1]);
    if ((lead != 0xC2 && lead != 0xC3) || (next & 0xC0) != 0x80) return std::nullopt;
    const auto byte = static_cast<unsigned char>((lead & 0x03) << 6 | (next & 0x3F));
    const char alone[1] = {static_cast<char>(byte)};
    if (convertWithIconv({alone, 1}, "UTF-8", chosenEncodingName(), OnFailure::fail)) return std::nullopt;
    return byte;
}

// Converts `input` from `from` to `to`; see OnFailure.
std::optional<std::string> convertWithIconv(std::string_view input, const char* to, const char* from, OnFailure onFailure) {
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string output;
    std::vector<char> buffer(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    bool failed = false;
    while (inLeft > 0 && !failed) {
        char* out = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t done = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
        if (done != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        const std::string_view rest(in, inLeft);
        if (onFailure == OnFailure::byteAsCharacter) {
            output.append(unassignedByteAsUtf8(static_cast<unsigned char>(*in)));
            ++in;
            --inLeft;
        } else if (const auto byte = onFailure == OnFailure::characterAsByte ? unassignedByteOf(rest) : std::nullopt) {
            output.push_back(static_cast<char>(*byte));
            in += 2;
            inLeft -= 2;
        } else {
            failed = true;
        }
    }
    ::iconv_close(converter);
    if (failed) return std::nullopt;
    return output;
}

}  // namespace

bool setRecordEncoding(const std::string& name) {
    iconv_t converter = ::iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    ::iconv_close(converter);
    chosenEncoding() = name;
    return true;
}

const std::string& recordEncoding() { return chosenEncoding(); }

std::string recordTextToUtf8(std::string_view bytes) {
    return convertWithIconv(bytes, "UTF-8", chosenEncodingName(), OnFailure::byteAsCharacter).value_or(std::string());
}

std::optional<std::string> utf8ToRecordText(std::string_view text) {
    return convertWithIconv(text, chosenEncodingName(), "UTF-8", OnFailure::characterAsByte);
}

std::string_view untilZero(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace ecgplug::host
