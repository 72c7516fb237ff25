// Messages to people: one line each, on standard error, prefixed with the
// program's name and, where there is one, the file they are about.
#pragma once

#include <cstdio>
#include <string_view>

namespace ecgcli {

void reportError(std::string_view message);
void reportFileError(std::string_view path, std::string_view message);

bool isTerminal(std::FILE* stream);

}  // namespace ecgcli
