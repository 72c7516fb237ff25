// ecgplug check: is every file a valid record whose waveforms decode?
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <string>
#include <vector>

namespace ecgcli {

struct CheckOptions {
    std::vector<std::string> paths;
    unsigned jobs = 0;
    bool everyFile = false;
    bool checksum = true;   // a stored checksum that differs makes a file bad
    bool verbose = false;
    std::string manifest;   // SHA-256 manifest: written when missing, else checked
    bool quiet = false;
    bool progress = true;
    bool forceProgress = false;  // also when standard error is not a terminal
};

// Decodes the files on several threads and prints their verdicts; the worst exit code.
int runCheck(const CheckOptions& options);

}  // namespace ecgcli
