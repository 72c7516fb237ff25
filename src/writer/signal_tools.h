// Internal to the writer: small filters over one lead, for beat detection and
// baseline estimation. Windows are centred; at the ends they shrink.
#pragma once

namespace ecgplug::writer {

// out[i] = mean of in[i - halfWidth .. i + halfWidth] (within 0 .. n-1).
void movingAverage(const double* in, double* out, int n, int halfWidth);

// out[i] = median of in[i - halfWidth .. i + halfWidth]; `window` holds at
// least 2 * halfWidth + 1 values of working memory.
void movingMedian(const double* in, double* out, int n, int halfWidth, double* window);

// Baseline wander: a median over about 0.2 s, then over about 0.6 s of that
// (`shortHalfWidth`, `longHalfWidth` in samples). `work` holds n values and
// `window` 2 * longHalfWidth + 1.
void estimateBaseline(const double* in, double* out, int n, int shortHalfWidth, int longHalfWidth, double* work,
                      double* window);

// The value below which `fraction` (0 to 1) of values[0..n-1] lie; reorders them.
double quantileInPlace(double* values, int n, double fraction);

}  // namespace ecgplug::writer
