// Internal to the writer: QRS detection over the eight stored leads.
//
//   each lead: smooth (18 ms), derivative, square, divide by its mean (a noisy
//              lead counts for less)
//   sum over leads -> integrate over 150 ms -> peaks at least 0.2 s apart above
//   30 % of the third-highest peak and 4 times the median (a gap of more than
//   1.6 RR is searched again at half that) -> the energy maximum near each peak -> fiducial point at the
//   largest spatial magnitude (noise-weighted, baseline removed) within 60 ms
#pragma once

#include "rates.h"

namespace ecgplug::writer {

inline constexpr int kMaxDetectedBeats = 255;
inline constexpr int kMaxQrsLeads = 8;

struct QrsScratch {
    double filtered[kFullRateSamples];
    double smoothed[kFullRateSamples];
    double energy[kFullRateSamples];       // summed over leads
    double integrated[kFullRateSamples];
    double magnitude[kFullRateSamples];    // weighted sum over leads of the squared signal, baseline removed
    double heights[kFullRateSamples];
    int candidates[kFullRateSamples];
};

// Finds the QRS complexes of `leads` (up to 8 arrays of 5000 full-rate samples, any
// unit) and writes their fiducial points (full-rate sample indices, increasing)
// to `fiducials`. Answers the number found, at most kMaxDetectedBeats.
int detectQrs(const double* const* leads, int leadCount, int* fiducials, QrsScratch& scratch);

}  // namespace ecgplug::writer
