// Internal to the writer: each re-inserted beat's position (within a row of
// where it is) and sub-sample phase, chosen on what the record will show.
//
// With the rhythm coded and the reference beats fitted, every candidate place
// of a re-inserted beat (position -1, 0, +1 rows, phases 0 to 3) is judged by
// the full-rate output it gives, its neighbours' windows moved with it: the
// weighted error against the signal less the decoded rhythm, over the rows the
// three beats can touch. Beats are taken in order, each with its neighbours
// as already placed. Kinds stay as they are.
//
// One beat at a time cannot move the reference beat's own fiducial point: a
// reference beat a quarter row off, with every beat a quarter row the other
// way, fits nearly as well until both move together. So first all beats are
// moved by the same quarter rows (-2 to +2), the reference beats fitted again
// for each, and the common shift with the lowest error kept.
#pragma once

#include "rates.h"
#include "reference_refit.h"

namespace ecgplug::writer {

inline constexpr int kPlaceLeads = 8;
inline constexpr int kMaxPlaceRegion = 2 * (3 * 256 + 2 * kReferenceLength);

struct PlaceScratch {
    double predicted[kPlaceLeads][kFullRateSamples];  // the reference beats' share of the output
    double base[kPlaceLeads][kFullRateSamples];       // the same less the beats being moved
    double trial[kPlaceLeads][kFullRateSamples];
    double withBefore[kPlaceLeads][kFullRateSamples];  // base with the beat before the one being moved
    double after[kPlaceLeads][kMaxShareSamples];       // the share of the beat after it
    double work[kFullRateSamples];
    BeatShare share;
    TableBeat beats[kMaxDetectedBeats];
    TableBeat shifted[kMaxDetectedBeats];
    double references[kPlaceLeads][kReferenceLength];      // fitted for one common shift
    double bestReferences[kPlaceLeads][kReferenceLength];  // for the best so far
    int windowStart[kMaxDetectedBeats];
    int windowEnd[kMaxDetectedBeats];
};

// `targets`: what the reference beats should add (8 x 5000 full-rate, half-rate
// units); `weights`: how the leads' errors count (8 x 8, symmetric: I and II
// are coupled through the limb leads). Changes positions and phases of the
// re-inserted beats of `beats`, and `references` with the common shift.
// Without `commonShift` only each beat's own place is chosen (for beats placed
// once already, whose common shift is settled).
void chooseBeatPlaces(const double* const* targets, const double (*weights)[kPlaceLeads], TableBeat* beats,
                      int beatCount, double (*references)[kReferenceLength], PlaceScratch& scratch,
                      RefitScratch& refit, bool commonShift);

}  // namespace ecgplug::writer
