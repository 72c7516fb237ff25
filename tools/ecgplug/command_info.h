// ecgplug info: what a record holds, as a table or as JSON.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <string>
#include <vector>

namespace ecgcli {

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    bool pretty = false;
    bool noSamples = false;
    bool everyFile = false;  // in directories, every file, not only *.rec
};

// Every file in turn; the worst exit code.
int runInfo(const InfoOptions& options);

}  // namespace ecgcli
