// Internal to the writer: the reference beats fitted to what the record will
// show, once the rhythm is coded.
//
// The decoder adds each re-inserted beat's reference beat at half rate (phase
// filter, window, fades) and brings the sum to full rate with its four-tap
// filter, so every full-rate output sample is a fixed combination of at most
// eight neighbouring reference samples. With the coded rhythm known, the
// reference beats are the least-squares fit of that full-rate sum to the
// signal less the rhythm, over every beat that uses them: what repeats from
// beat to beat above the rhythm's reach goes into them, and what the rhythm
// already carries stays where it is (the fit only moves the reference beats
// where the decoded result improves).
#pragma once

#include "rates.h"
#include "reference_beats.h"

namespace ecgplug::writer {

inline constexpr int kShareTaps = 8;  // reference samples one full-rate sample can depend on
inline constexpr int kMaxShareSamples = 2 * (kReferenceLength + 4) + 8;

// One beat's share of the full-rate output: sample firstSample + i is
// sum over a of weight[i][a] * reference(baseIndex[i] + a), in half-rate units
// (the output's doubled scale taken out). Weights of reference samples outside
// 0 to 299 are 0.
struct BeatShare {
    int firstSample;
    int samples;
    int baseIndex[kMaxShareSamples];
    double weight[kMaxShareSamples][kShareTaps];
};

// The share of a re-inserted beat at half-rate `position` with `phase`, its
// window [start, end) as reinsertionWindows gives it, in `rowCount` half-rate rows.
void beatShare(int position, int phase, int start, int end, int rowCount, BeatShare& share);

inline constexpr int kMaxTermsPerSample = 2 * kShareTaps;

struct RefitScratch {
    bool splitSums;  // set by the caller: the factor's long sums in parts (faster, rounded differently)
    double normal[kReferenceLength][kReferenceLength];  // then its Cholesky factor
    double rhs[kReferenceLength];
    BeatShare share;
    // The whole output's dependence on the reference samples, per full-rate sample.
    int count[kFullRateSamples];
    int index[kFullRateSamples][kMaxTermsPerSample];
    double weight[kFullRateSamples][kMaxTermsPerSample];
    int windowStart[kMaxDetectedBeats];
    int windowEnd[kMaxDetectedBeats];
};

// Refits `references` (leadCount x 300, half-rate units; the current ones are
// where the fit leans where the signal says nothing) to `targets` (leadCount
// arrays of 5000 full-rate samples in half-rate units: what the reference
// beats should add) at the re-inserted beats of `beats`.
void refitReferenceBeats(const double* const* targets, int leadCount, const TableBeat* beats, int beatCount,
                         double (*references)[kReferenceLength], RefitScratch& scratch);

}  // namespace ecgplug::writer
