// Record texts are single bytes in the host's code page (Windows-1252 unless the
// tool's --encoding names another); the terminal, JSON and Python speak UTF-8. Conversions go
// through iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ecgplug::host {

inline constexpr const char* kDefaultRecordEncoding = "WINDOWS-1252";

// Chooses the record texts' code page for the rest of the run. False when
// iconv does not know it.
bool setRecordEncoding(const std::string& name);
const std::string& recordEncoding();

// Record bytes as UTF-8; a byte the code page does not define reads as the
// character of the same number (U+0080 to U+00FF), so that it writes back.
std::string recordTextToUtf8(std::string_view bytes);

// Nothing when the text is not UTF-8 or holds a character the code page lacks
// (other than one that stands for a byte the code page leaves unassigned).
std::optional<std::string> utf8ToRecordText(std::string_view text);

// The bytes up to the first 0 byte.
std::string_view untilZero(std::string_view bytes);

}  // namespace ecgplug::host
