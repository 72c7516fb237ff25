/*
 * Builds each message as one string, newline included, and hands it to standard error in a single
 * call; a separate check tells whether a stream is a terminal.
 */
#include "console.h"

#include <string>

#include <unistd.h>

namespace ecgcli {

void reportError(std::string_view message) {
    const std::string line = "ecgplug: " + std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
}

void reportFileError(std::string_view path, std::string_view message) {
    reportError(std::string(path) + ": " + std::string(message));
}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace ecgcli
