// Internal to the writer: the decoder's interpolation as a real-valued linear
// map, for least-squares fitting. Values are in half-rate units throughout (the
// full-rate rhythm, which the decoder doubles, is compared at half its value).
//
//   half-rate h (2500)   --interp2x/128-->          full rate (5000)
//   quarter-rate v (1250) --linear to half rate--> --interp2x/128--> full rate
//
// The integer decoder truncates where this model does not; the encoder closes
// the loop with the real decoder to take that up.
#pragma once

#include "rates.h"

namespace ecgplug::writer {

enum class FitModel {
    HalfRate,     // 2500 half-rate values to 5000 full-rate samples
    QuarterRate,  // 1250 quarter-rate values to 5000 full-rate samples
};

// Values the model takes: 2500 or 1250.
int modelInputLength(FitModel model);

// full[0..4999] = model(input).
void applyModel(FitModel model, const double* input, double* full);

// input[...] = transpose(model) applied to full[0..4999].
void applyModelTranspose(FitModel model, const double* full, double* input);

// Working memory of fitModel.
struct FitScratch {
    int iterationLimit;  // set by the caller: at most this many steps, or 0 for the whole fit
    double residual[kHalfRateSamples];
    double direction[kHalfRateSamples];
    double product[kHalfRateSamples];
    double full[kFullRateSamples];
};

// The input that minimises |model(input) - target|^2 (conjugate gradients on the
// normal equations, starting from `input` as given). target has 5000 samples.
void fitModel(FitModel model, const double* target, double* input, FitScratch& scratch);

// A quarter-rate value's share of the full-rate output: the column of the
// QuarterRate model for value m, as `count` samples from full-rate index `first`.
struct ModelColumn {
    int first;
    int count;
    double weights[16];
};
ModelColumn quarterRateColumn(int m);

}  // namespace ecgplug::writer
