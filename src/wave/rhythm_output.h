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

#include "core.h"
#include "platform/cpu_paths.h"

namespace ecgplug {

// `lanes`: n half-rate lane rows (1 <= n <= 6000, lead i in cell i of each
// 8-cell row). `leads`: 12 areas of 2n samples one after the other, lead k's
// from leads + 2n·k; apart from `lanes`. Writes every sample of the areas, and
// into `means` what each area lost. `path`: the instructions used (every path
// gives the same samples).
template <platform::LanesPath path>
void outputRhythm(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads, RhythmMeans& means);

extern template void outputRhythm<platform::LanesPath::base>(const std::int16_t*, std::int32_t, std::int16_t*,
                                                             RhythmMeans&);
extern template void outputRhythm<platform::LanesPath::avx2>(const std::int16_t*, std::int32_t, std::int16_t*,
                                                             RhythmMeans&);
extern template void outputRhythm<platform::LanesPath::avx512>(const std::int16_t*, std::int32_t, std::int16_t*,
                                                               RhythmMeans&);

}  // namespace ecgplug
