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

// A curve through knots (x increasing, at least one): cubic Hermite pieces
// whose slopes are the differences of the neighbouring knots, held level
// before the first knot and after the last. out[i] for i = 0 .. n-1.
void curveThroughKnots(const double* x, const double* y, int knots, double* out, int n);

// How much each lead counts when leads are compared or summed: the inverse of
// the median size of its second differences plus `floor` (QRS complexes are
// short, so the median sees the quiet rest of the lead). `work` holds n values.
void noiseWeights(const double* const* leads, int leadCount, int n, double floor, double* weights, double* work);

// The value below which `fraction` (0 to 1) of values[0..n-1] lie; reorders them.
double quantileInPlace(double* values, int n, double fraction);

}  // namespace ecgplug::writer
