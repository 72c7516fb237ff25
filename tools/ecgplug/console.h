// Messages to people: one line each, on standard error, prefixed with the
// program's name and, where there is one, the file they are about.
#pragma once

#include <cstdio>
#include <string_view>

namespace ecgcli {

void reportError(std::string_view message);
void reportFileError(std::string_view path, std::string_view message);

// "cannot write to standard output", said once however many writes to it fail.
void reportStandardOutputLost();

// An output that could not be written: "-" as standard output's one line,
// any other name with the reason.
void reportOutputError(std::string_view output, std::string_view message);

// Flushes and closes standard output at the end of a command: false (and
// reported, unless it was already) when anything written to it was lost.
bool closeStandardOutput();

bool isTerminal(std::FILE* stream);

}  // namespace ecgcli
