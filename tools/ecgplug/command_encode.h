// ecgplug encode: a record from a 12-lead CSV or WFDB record.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ecgcli {

struct EncodeOptions {
    std::string input;
    std::string output;
    std::string layout = "compact";
    std::vector<std::string> sets;
    std::string units;                  // uV, mV or V; empty: microvolts, refusing what looks like millivolts
    std::optional<double> fs;           // samples per second of the input
    double start = 0.0;                 // seconds: where the 10 s window of a longer input begins
    bool force = false;                 // replace a read-only output
    int quality = 0;                    // 1 to 100; 0: the encoder's default
    std::optional<int> effort;          // 0 (fastest) to 8 (smallest records); none: the encoder's default
    std::optional<double> maxError;     // microvolts: the lowest quality whose worst decoded error is within it
};

int runEncode(const EncodeOptions& options);

}  // namespace ecgcli
