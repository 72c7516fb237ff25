// Internal to the waveform encoder: how long it searches for a cheaper record,
// from kLeastEffort (one plain fit, rounded) to kMostEffort (every pass it has).
#pragma once

#include "rhythm_coder.h"
#include "wave_encoder.h"

namespace ecgplug::writer {

// One coding of the rhythm.
struct RhythmPass {
    RhythmSearch search;
    bool reweighed;  // coded a second time, each lead weighed by what the first time left in it
};

struct SearchEffort {
    int limbReweightings;    // rounds of the limb leads' weights when the input has all six (at least 1)
    bool fullRateReference;  // reference beats and places fitted through the re-insertion (false: at half rate only)
    bool weighedSearch;      // false: the rhythm is the least-squares fit rounded, no cost weighed
    RhythmPass first;
    bool closedLoop;         // the reference beats fitted again to the decoded record, the rhythm coded again
    RhythmPass again;        // with closedLoop
    bool placesAgain;        // with closedLoop: each beat's place chosen again (false: the reference beats refitted only)
    bool shiftAgain;         // with placesAgain: and all beats' common shift
    int fitSteps;            // steps of each least-squares fit of the model, or 0 for the whole fit
};

// The passes of level `effort` (kLeastEffort to kMostEffort).
SearchEffort searchEffort(int effort);

}  // namespace ecgplug::writer
