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

// Converts `input` from `from` to `to`. With `replace`, an input byte that cannot
// be converted becomes `replacement` and the conversion goes on; otherwise it fails.
std::optional<std::string> convert(std::string_view input, const char* to, const char* from, bool replace,
                                   std::string_view replacement) {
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
        if (!replace) {
            failed = true;
        } else {
            output.append(replacement);
            ++in;
            --inLeft;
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
    return convert(bytes, "UTF-8", chosenEncoding().c_str(), true, "\xEF\xBF\xBD").value_or(std::string());
}

std::optional<std::string> utf8ToRecordText(std::string_view text) {
    return convert(text, chosenEncoding().c_str(), "UTF-8", false, {});
}

std::string_view untilZero(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace ecgplug::host
