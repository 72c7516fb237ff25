// Record texts are single bytes (taken as Latin-1); the terminal and JSON speak
// UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ecgcli {

std::string latin1ToUtf8(std::string_view bytes);

// Nothing when the text is not UTF-8 or holds a character beyond Latin-1.
std::optional<std::string> utf8ToLatin1(std::string_view text);

// The bytes up to the first 0 byte.
std::string_view untilZero(std::string_view bytes);

}  // namespace ecgcli
