// Internal: the half-rate rhythm straight into the WaveBlock's twelve lead
// areas, in one pass and a short second one:
//
//   8 lane rows (8 leads side by side) --filter, divisor 64--> 8 full-rate rows
//   --turned about--> 8 samples of each stored lead, in its area
//   --limb leads--> III, aVR, aVL, aVF of the same samples; every lead's sum
//   then each area loses its lead's mean
//
// The same numbers as up-sampling into 16-cell rows, deriving, centring and
// copying the cells out, stage after stage.
#pragma once

#include <cstdint>

#include "format/leads.h"
#include "platform/cpu_paths.h"

namespace ecgplug {

inline constexpr int kRhythmLeadAreas = format::kLeadCount;  // leads 0-7 stored, 8-11 III, aVR, aVL, aVF

// `lanes`: n half-rate lane rows (1 <= n <= 6000, lead i in cell i of each
// 8-cell row). `leads`: 12 areas of 2n samples one after the other, lead k's
// from leads + 2n·k; apart from `lanes`. Writes every sample of the areas.
// `path`: the widest the processor runs (every path gives the same samples).
void outputRhythm(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads, platform::LanesPath path);

}  // namespace ecgplug
