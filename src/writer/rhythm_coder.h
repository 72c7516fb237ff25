// Internal to the writer: the eight leads' rhythm (what remains once the
// reference beats are taken out) as quarter-rate values in coded steps, chosen
// for what the record will be judged by, at a price in bits.
//
//   start: per lead the least-squares fit through the decoder's interpolation,
//          shifted by one constant onto the grid of coded steps (the decoder
//          removes each lead's mean, so a constant costs nothing), rounded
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

// Columns of the quarter-rate model, and the same through the band-pass, computed once per encode.
struct ModelColumns {
    ModelColumn column[kQuarterRateSamples];
    float band[kQuarterRateSamples][kFullRateSamples];
    double bandNorm[kQuarterRateSamples];  // |band[m]|^2
    double fullNorm[kQuarterRateSamples];  // |column[m]|^2, less its mean's share
    double sum[kQuarterRateSamples];       // sum of column[m]
};
void computeModelColumns(ModelColumns& columns, FiltFiltScratch& scratch);

// What an error costs: weights of the inner products between the eight stored
// leads' errors (symmetric; I and II are coupled through the limb leads), in the
// band and over the full band, and what one bit costs.
struct RhythmCosts {
    double band[kRhythmLeads][kRhythmLeads];
    double full[kRhythmLeads][kRhythmLeads];
    double bit;
};

struct RhythmScratch {
    double fitted[kQuarterRateSamples];
    double levels[kQuarterRateSamples];
    double error[kRhythmLeads][kFullRateSamples];      // model(levels) - target, half-rate units
    double bandError[kRhythmLeads][kFullRateSamples];  // the same through the band-pass
    double errorMean[kRhythmLeads];  // the decoder and the figures take each lead's mean out
    std::int32_t coded[kRhythmLeads][kQuarterRateSamples];  // levels in coded units
    FitScratch fit;
    FiltFiltScratch filter;
};

// `targets`: eight arrays of 5000 full-rate samples in half-rate units. `coded`
// receives per lead 1250 first differences in coded units (the first one absolute).
void codeRhythmLeads(const double* const* targets, const RhythmCosts& costs, const ModelColumns& columns,
                     std::int32_t (*coded)[kQuarterRateSamples], RhythmScratch& scratch);

}  // namespace ecgplug::writer
