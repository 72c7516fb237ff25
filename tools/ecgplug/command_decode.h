// ecgplug decode: the twelve leads (or reference beats) of a record as CSV.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <string>

namespace ecgcli {

struct DecodeOptions {
    std::string file;
    std::string output;
    bool raw = false;
    bool reference = false;
};

int runDecode(const DecodeOptions& options);

}  // namespace ecgcli
