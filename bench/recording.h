// The benchmarks' input: a real recording's eight stored leads at half rate, and
// its beats, so both decoding benchmarks time the same realistic record.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ecgbench {

// Rows of the eight stored leads (I, II, V1 to V6) at 250 Hz, raw units.
using HalfRate = std::vector<std::array<std::int32_t, 8>>;

// Reads a CSV of a header line and eight integer columns.
HalfRate loadRecording(const char* path);

// Beats: peaks of lead II above 60 % of its largest value, at least 100 rows apart.
std::vector<int> beatPositions(const HalfRate& rows);

}  // namespace ecgbench
