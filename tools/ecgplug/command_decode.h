// ecgplug decode: the twelve leads (or reference beats) of records as CSV.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ecgcli {

struct DecodeOptions {
    std::vector<std::string> files;
    std::string output;                // a file, "-", or a folder (DIR/) for several files
    bool raw = false;
    bool unitsRow = false;  // the units in a line under the names, not in them
    bool reference = false;
    std::string leads;                 // "I,II,V5": these columns in this order; empty: all twelve
    std::optional<double> from;        // seconds
    std::optional<double> to;
    bool force = false;                // replace a read-only output
};

int runDecode(const DecodeOptions& options);

}  // namespace ecgcli
