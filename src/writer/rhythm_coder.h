// Internal to the writer: one lead's rhythm (what remains once the reference
// beats are taken out) as quarter-rate values in coded steps.
//
// The least-squares fit through the decoder's interpolation gives real values;
// they are shifted by one constant (the decoder removes each lead's mean, so a
// constant costs nothing) to sit best on the grid of coded steps, rounded, then
// improved a step at a time where that lowers the full-rate error. Values are
// absolute, so rounding never accumulates: the first differences that the
// stream carries integrate back to exactly these values.
#pragma once

#include <cstdint>

#include "fit_model.h"
#include "rates.h"

namespace ecgplug::writer {

inline constexpr int kCodedStep = 4;  // half-rate units per coded unit

struct RhythmScratch {
    double fitted[kQuarterRateSamples];
    double error[kFullRateSamples];
    std::int32_t levels[kQuarterRateSamples];
    FitScratch fit;
};

// Columns of the quarter-rate model, computed once (quarterRateColumn).
struct ModelColumns {
    ModelColumn column[kQuarterRateSamples];
};
void computeModelColumns(ModelColumns& columns);

// `target`: 5000 full-rate samples in half-rate units. `coded` receives 1250
// first differences in coded units (the first one absolute).
void codeRhythmLead(const double* target, const ModelColumns& columns, std::int32_t* coded, RhythmScratch& scratch);

}  // namespace ecgplug::writer
