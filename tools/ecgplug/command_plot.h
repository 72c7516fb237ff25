// ecgplug plot: the 12-lead printout of a record.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <string>

namespace ecgcli {

struct PlotOptions {
    std::string file;
    std::string output;
    double dpi = 200;
    std::string format;  // png, svg or pdf; empty: from the output's extension
};

int runPlot(const PlotOptions& options);

}  // namespace ecgcli
