// ecgplug plot: the 12-lead printout of a record.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <optional>
#include <string>

namespace ecgcli {

struct PlotOptions {
    std::string file;
    std::string output;
    double dpi = 200;
    std::string format;  // png, svg or pdf; empty: from the output's extension
    double gain = 10.0;  // mm/mV
    double speed = 25.0; // mm/s
    std::string layout = "3x4";
    std::string leads;   // as decode takes them; empty: the layout's standard arrangement
    std::optional<double> from;
    std::optional<double> to;
    bool beats = false;  // mark the beats of the beat table
    bool force = false;  // replace a read-only output
};

int runPlot(const PlotOptions& options);

}  // namespace ecgcli
