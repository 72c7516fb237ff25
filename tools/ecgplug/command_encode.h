// ecgplug encode: a record from a 12-lead microvolt CSV.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <string>
#include <vector>

namespace ecgcli {

struct EncodeOptions {
    std::string input;
    std::string output;
    std::string layout = "compact";
    std::vector<std::string> sets;
    int quality = 0;  // 1 to 100; 0: the encoder's default
};

int runEncode(const EncodeOptions& options);

}  // namespace ecgcli
