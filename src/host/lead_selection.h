// --leads LIST and --from/--to SECONDS, as decode and plot take them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ecgplug::host {

// WaveBlock positions of the leads a comma-separated list names, in its order,
// any case ("ii,V5,avr"); the twelve in reading order for an empty list.
// Nothing, with `error`, for a name that is no lead or one named twice. The
// tool's --leads and Python's leads= take these same spellings.
std::optional<std::vector<int>> selectLeads(const std::string& list, std::string& error);

// The sample rows [first, last) of a time span within `rows` samples at 500 Hz.
struct RowSpan {
    std::size_t first = 0;
    std::size_t last = 0;
};
std::optional<RowSpan> selectRows(std::optional<double> from, std::optional<double> to, std::size_t rows,
                                  std::string& error);

}  // namespace ecgplug::host
