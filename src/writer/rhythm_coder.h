// Internal to the writer: the eight leads' rhythm (what remains once the
// reference beats are taken out) as quarter-rate values in coded steps, chosen
// for what the record will be judged by, at a price in bits.
//
//   start: per lead the least-squares fit through the decoder's interpolation,
//          improved for the cost below (without bits) by a few passes of
//          coordinate descent in real values, shifted by one constant towards
//          the grid of coded steps (the decoder removes each lead's mean, so a
//          constant costs nothing), then put on the grid from the last value to
//          the first, each rounded with the errors of those already placed fed
//          back (nearest-plane rounding through the Cholesky factor of the
//          cost, its inner products cut to kGramReach neighbours: the rounding
//          noise goes where it costs least, above the band), keeping the
//          kRoundingPaths best sequences of roundings at every value; I and II
//          interleaved
//   then:  coordinate descent over the values, in whole coded steps, on
//            sum over the twelve leads of  bandWeight |band-pass(error)|^2
//                                        + fullWeight |error|^2
//            + bitWeight x bits of the run code
//          where the limb leads' errors follow from those of I and II as the
//          decoder derives them, and the band-pass is the 0.5 to 40 Hz one of
//          the fidelity figures, ends included (its start-up at both ends makes
//          an error there count many times over)
//
// Values are absolute, so rounding never accumulates: the first differences that
// the streams carry integrate back to exactly these values.
#pragma once

#include <cstdint>

#include "band_filter.h"
#include "fit_model.h"
#include "rates.h"

namespace ecgplug::writer {

inline constexpr int kCodedStep = 4;  // half-rate units per coded unit
inline constexpr int kRhythmLeads = 8;
inline constexpr int kGramReach = 48;  // quarter-rate values whose inner products the rounding weighs
inline constexpr int kRoundingPaths = 16;  // roundings kept in the running at each value, at most

// How hard the coder searches: more passes find a slightly cheaper record, slowly.
struct RhythmSearch {
    int relaxSweeps;    // passes of real-valued coordinate descent from a fresh start
    int refineSteps;    // banded-Newton steps before the rounding
    int roundingPaths;  // 1 to kRoundingPaths
    int wholeSweeps;    // most passes of the descent in whole coded steps
    // true: a change of a value reaches the band error only near the value,
    // where the descent reads it, and each lead is measured afresh after every
    // pass (its far reach, a long faint tail, is then exact again); the band
    // shapes are those of ColumnDetail::Near, and long sums are split in parts.
    bool quick;
};
inline constexpr RhythmSearch kFullRhythmSearch{10, 3, kRoundingPaths, 12, false};

// Columns of the quarter-rate model, and the same through the band-pass, computed once per encode.
struct ModelColumns {
    ModelColumn column[kQuarterRateSamples];
    bool shiftedInterior;  // ColumnDetail::Near: between the edges, band holds the middle column's shape alone
    // Each value rounded to a float, the records' own precision for these shapes,
    // and held as a double: the hot loops read it without a conversion.
    double band[kQuarterRateSamples][kFullRateSamples];
    double bandNorm[kQuarterRateSamples];  // |band[m]|^2
    double fullNorm[kQuarterRateSamples];  // |column[m]|^2, less its mean's share
    double sum[kQuarterRateSamples];       // sum of column[m]
    double bandGram[kQuarterRateSamples][kGramReach + 1];  // <band[m], band[m + d]>, tapered
    double fullGram[kQuarterRateSamples][kGramReach + 1];  // <column[m], column[m + d]>
};
enum class ColumnDetail {
    ShapesOnly,  // `column` alone (all that roundRhythmLeads reads)
    Near,        // the band shapes exact near the record's ends, shifted between them; there products over their main part
    Exact,       // every band shape filtered, every product over the whole record
};
void computeModelColumns(ModelColumns& columns, FiltFiltScratch& scratch, ColumnDetail detail);

// What an error costs: weights of the inner products between the eight stored
// leads' errors (symmetric; I and II are coupled through the limb leads), in the
// band and over the full band, and what one bit costs.
struct RhythmCosts {
    double band[kRhythmLeads][kRhythmLeads];
    double full[kRhythmLeads][kRhythmLeads];
    double bit;
};

inline constexpr int kFactorRows = (2 + (kRhythmLeads - 2)) * kQuarterRateSamples;

struct RhythmScratch {
    double fitted[kQuarterRateSamples];
    double levels[kQuarterRateSamples];
    double error[kRhythmLeads][kFullRateSamples];      // model(levels) - target, half-rate units
    double bandError[kRhythmLeads][kFullRateSamples];  // the same through the band-pass
    double errorMean[kRhythmLeads];  // the decoder and the figures take each lead's mean out
    std::int32_t coded[kRhythmLeads][kQuarterRateSamples];  // levels in coded units
    double values[kRhythmLeads][kQuarterRateSamples];       // the same before rounding
    double settled[kRhythmLeads][kQuarterRateSamples];      // the real values of the last run, before rounding
    // Set by the caller: the range each value may take, in coded units, so that
    // with what the reference beats add there the output stays in 16 bits.
    std::int32_t lowest[kRhythmLeads][kQuarterRateSamples];
    std::int32_t highest[kRhythmLeads][kQuarterRateSamples];
    // Each group's banded cost matrix, then its factor (I and II together, then
    // each chest lead), kept for the next run while its costs stay the same.
    double normal[kFactorRows][2 * (kGramReach + 1)];
    RhythmCosts factoredCosts;
    const ModelColumns* factoredColumns;
    bool factoredQuick;
    bool factorsHeld;
    double solution[2 * kQuarterRateSamples];
    // The roundings in the running: the rounded values less the solution, by
    // value (each path's in one of the histories, the values placed so far),
    // and their choices as a tree.
    double pathCost[kRoundingPaths];
    double history[kRoundingPaths][2 * kQuarterRateSamples];
    int pathHistory[kRoundingPaths];
    int pathNode[kRoundingPaths];
    double nextCost[3 * kRoundingPaths];
    int nextHistory[kRoundingPaths];
    int nextNode[kRoundingPaths];
    std::int32_t nodeValue[2 * kQuarterRateSamples * kRoundingPaths];
    int nodeParent[2 * kQuarterRateSamples * kRoundingPaths];
    FitScratch fit;
    FiltFiltScratch filter;
};

// `targets`: eight arrays of 5000 full-rate samples in half-rate units. `coded`
// receives per lead 1250 first differences in coded units (the first one absolute),
// each value within scratch.lowest and scratch.highest (which must not cross).
// `fromSettled`: start from the real values the last run settled on (the same
// targets, other costs) instead of afresh: a few banded-Newton steps take them
// to the new costs' minimum.
void codeRhythmLeads(const double* const* targets, const RhythmCosts& costs, const ModelColumns& columns,
                     const RhythmSearch& search, std::int32_t (*coded)[kQuarterRateSamples], RhythmScratch& scratch,
                     bool fromSettled);

// The quickest coding: per lead the least-squares fit through the decoder's
// interpolation, shifted by one constant towards the grid and rounded, no cost
// weighed. Arguments as codeRhythmLeads'.
void roundRhythmLeads(const double* const* targets, std::int32_t (*coded)[kQuarterRateSamples], RhythmScratch& scratch);

// What the coded rhythm (as codeRhythmLeads left it in `s`) misses of its targets
// in a lead that mixes the stored leads by `mix` (eight weights): the error's
// energy in the band and over the full band, its mean taken out, in half-rate
// units squared.
struct LeadError {
    double band;
    double full;
};
LeadError mixedLeadError(const RhythmScratch& s, const double* mix);

}  // namespace ecgplug::writer
