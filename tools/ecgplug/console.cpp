#include "console.h"

#include <atomic>
#include <string>

#include <unistd.h>

namespace ecgcli {

namespace {

// Standard output is one per process, and so is the line that says it failed.
std::atomic<bool> standardOutputLostReported{false};

}  // namespace

void reportError(std::string_view message) {
    const std::string line = "ecgplug: " + std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
}

void reportFileError(std::string_view path, std::string_view message) {
    reportError(std::string(path) + ": " + std::string(message));
}

void reportStandardOutputLost() {
    if (!standardOutputLostReported.exchange(true)) reportError("cannot write to standard output");
}

void reportOutputError(std::string_view output, std::string_view message) {
    if (output == "-") {
        reportStandardOutputLost();
    } else {
        reportFileError(output, message);
    }
}

bool closeStandardOutput() {
    // The error flag stays set from the first failed write: one check covers
    // every printf of the command, and the close catches what was buffered.
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool flushed = std::fflush(stdout) == 0;
    const bool closed = std::fclose(stdout) == 0;
    if (failedBefore || !flushed || !closed) {
        reportStandardOutputLost();
        return false;
    }
    return true;
}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace ecgcli
