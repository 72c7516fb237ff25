// Internal to the waveform encoder: how long it searches for a cheaper record,
// from kLeastEffort (one plain fit, rounded) to kMostEffort (every pass it has).
#pragma once

#include "rhythm_coder.h"
#include "wave_encoder.h"

namespace ecgplug::writer {

struct SearchEffort {
    bool weighedSearch;  // false: the rhythm is the least-squares fit rounded, no cost weighed
    RhythmSearch rhythm;
    bool reweighed;      // the rhythm coded a second time, each lead weighed by what the first left
    bool closedLoop;     // the reference beats fitted again to the decoded record, the rhythm coded again
};

// The passes of level `effort` (kLeastEffort to kMostEffort).
SearchEffort searchEffort(int effort);

}  // namespace ecgplug::writer
