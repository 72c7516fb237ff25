// Signal quality of a record's decoded leads, per lead: a flat lead, samples
// held at the lead's extreme (clipped), mains hum at 50 or 60 Hz and baseline
// wander, each against a fixed threshold (docs/index.md states them).
#pragma once

#include <cstdint>
#include <vector>

#include "host/lead_names.h"

namespace ecgplug::host {

namespace quality {

inline constexpr double kFlatMicrovolts = 50.0;       // peak to peak over the whole record below this: flat
inline constexpr int kClippedRun = 8;                 // samples (16 ms) at the lead's extreme in a row,
inline constexpr double kClippedStepMicrovolts = 20.0; // reached this much faster in the 4 ms before the run
inline constexpr double kMainsMicrovolts = 20.0;      // amplitude of a 50 or 60 Hz sine above this: hum
inline constexpr double kWanderMicrovolts = 500.0;    // range of the 1 s medians above this: wander
inline constexpr int kWanderWindowSamples = 500;      // 1 s at 500 Hz

}  // namespace quality

struct LeadQuality {
    double peakToPeakMicrovolts = 0.0;
    int clippedSamples = 0;  // samples in runs held at the lead's maximum or minimum after a steep approach
    double mainsMicrovolts = 0.0;  // the larger of the 50 Hz and 60 Hz amplitudes
    double wanderMicrovolts = 0.0;
    bool flat = false, clipped = false, mains = false, wander = false;
};

// Each lead of `leads` (raw units by WaveBlock position, 500 Hz) at
// `microvoltsPerUnit`; a lead without samples reads as flat.
std::vector<LeadQuality> leadQuality(const LeadSamples& leads, double microvoltsPerUnit);

}  // namespace ecgplug::host
