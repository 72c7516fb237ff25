// ecgplug index PATH... -o index.csv: one row per record file (see
// docs/index.md). Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <string>
#include <vector>

namespace ecgcli {

struct IndexOptions {
    std::vector<std::string> paths;
    std::string output = "-";
    unsigned jobs = 0;
    bool everyFile = false;
    bool json = false;
    bool resume = true;  // keep the rows of unchanged files from an existing output
    bool force = false;
    bool quiet = false;
    bool progress = true;
    bool forceProgress = false;  // also when standard error is not a terminal
};

// Indexes the files on several threads and writes the index whole; the exit code.
int runIndex(const IndexOptions& options);

}  // namespace ecgcli
