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

// A processor's branch predictor learns the data-dependent branches of one
// record decoded again and again, which no host that decodes each record once
// meets. Variant k > 0: the recording with a noise of its own of up to 2
// units added to every sample, so that no two variants share their runs of
// codes; variant 0 is the recording itself.
inline constexpr int kRecordsInTurn = 24;
HalfRate noisyVariant(const HalfRate& rows, int k);

// What the benchmarks' record carries, before the run code:
// the reference stream's 2400 values: 300 half-rate samples of each lead
// around the third beat, as second differences behind two absolute samples;
std::vector<std::int32_t> referenceValues(const HalfRate& rows);
// lead `lead`'s 1250 values: every second half-rate sample, as first differences;
std::vector<std::int32_t> leadValues(const HalfRate& rows, std::size_t lead);

// the beat table: every beat re-inserted but one, one of kind 5, phases 0 to 7 in turn.
struct Beat {
    std::uint16_t position;
    std::uint8_t type;
};
std::vector<Beat> beatTable(const HalfRate& rows);

}  // namespace ecgbench
