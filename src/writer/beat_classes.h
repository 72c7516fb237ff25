// Internal to the writer: which beats share the dominant QRS shape.
//
// Each beat's QRS (40 ms before to 80 ms after its fiducial point, all leads,
// each lead's mean removed) joins the first cluster whose running template it
// matches (correlation at least 0.85 at the best shift of up to 8 ms, energy
// within a factor 1.67); otherwise it starts a cluster. The largest cluster is
// the dominant class.
#pragma once

#include "qrs_detector.h"
#include "rates.h"

namespace ecgplug::writer {

inline constexpr int kMaxBeatClasses = 16;
inline constexpr int kQrsBefore = 20;  // full-rate samples before the fiducial point
inline constexpr int kQrsAfter = 40;
inline constexpr int kQrsLength = kQrsBefore + kQrsAfter + 1;
inline constexpr int kMaxLeads = 8;

struct ClassScratch {
    double templates[kMaxBeatClasses][kMaxLeads * kQrsLength];
    int members[kMaxBeatClasses];
    int classOf[kMaxDetectedBeats];
    double feature[kMaxLeads * kQrsLength];
    double work[kFullRateSamples];
};

// dominant[i] is set for the beats of the dominant class, cleared for the others.
// `leads`: leadCount (at most 8) arrays of 5000 full-rate samples.
void classifyBeats(const double* const* leads, int leadCount, const int* fiducials, int beatCount, bool* dominant,
                   ClassScratch& scratch);

}  // namespace ecgplug::writer
