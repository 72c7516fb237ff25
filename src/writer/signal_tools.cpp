/*
 * Smooths leads, draws curves through knots and weighs leads by their noise. Medians here rest on
 * nth_element, which reorders what it is given, so movingMedian copies each window and
 * noiseWeights fills `work` first, leaving the signals untouched.
 */
#include "signal_tools.h"

#include <algorithm>
#include <cmath>

namespace ecgplug::writer {

void movingAverage(const double* in, double* out, int n, int halfWidth) {
    double sum = 0.0;
    int lo = 0;
    // Starts empty; both ends only move forward, so the cost does not grow with halfWidth.
    int hi = -1;  // the window in[lo..hi]
    for (int i = 0; i < n; ++i) {
        const int wantLo = std::max(0, i - halfWidth);
        const int wantHi = std::min(n - 1, i + halfWidth);
        while (hi < wantHi) sum += in[++hi];
        while (lo < wantLo) sum -= in[lo++];
        out[i] = sum / (hi - lo + 1);
    }
}

void movingMedian(const double* in, double* out, int n, int halfWidth, double* window) {
    for (int i = 0; i < n; ++i) {
        const int lo = std::max(0, i - halfWidth);
        const int hi = std::min(n - 1, i + halfWidth);
        const int count = hi - lo + 1;
        std::copy(in + lo, in + hi + 1, window);
        std::nth_element(window, window + count / 2, window + count);
        // An even count, possible at the ends, takes the upper of the two middle values.
        out[i] = window[count / 2];
    }
}

void estimateBaseline(const double* in, double* out, int n, int shortHalfWidth, int longHalfWidth, double* work,
                      double* window) {
    // The first median goes to `work` because the second reads samples on both sides of the one it
    // writes.
    movingMedian(in, work, n, shortHalfWidth, window);
    movingMedian(work, out, n, longHalfWidth, window);
}

void curveThroughKnots(const double* x, const double* y, int knots, double* out, int n) {
    // End knots have one neighbour, so their slope is one-sided.
    auto slope = [&](int k) {
        if (knots < 2) return 0.0;
        const int a = std::max(0, k - 1);
        const int b = std::min(knots - 1, k + 1);
        return (y[b] - y[a]) / (x[b] - x[a]);
    };
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (i <= x[0]) {
            out[i] = y[0];
            continue;
        }
        // Past this point i lies strictly between the first and last knots, so the search below
        // cannot run off the end.
        if (i >= x[knots - 1]) {
            out[i] = y[knots - 1];
            continue;
        }
        while (x[k + 1] < i) ++k;
        const double h = x[k + 1] - x[k];
        const double t = (i - x[k]) / h;
        const double t2 = t * t;
        const double t3 = t2 * t;
        // The factor h turns slopes per sample into slopes per piece; halfway, the knots weigh 0.5
        // each and the slopes h/8 and -h/8.
        out[i] = (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * slope(k) + (-2 * t3 + 3 * t2) * y[k + 1] +
                 (t3 - t2) * h * slope(k + 1);
    }
}

void noiseWeights(const double* const* leads, int leadCount, int n, double floor, double* weights, double* work) {
    for (int lead = 0; lead < leadCount; ++lead) {
        const double* x = leads[lead];
        for (int i = 1; i + 1 < n; ++i) work[i - 1] = std::abs(x[i + 1] - 2.0 * x[i] + x[i - 1]);
        // n samples give n - 2 second differences; a positive `floor` keeps a flat lead's weight
        // finite.
        weights[lead] = 1.0 / (quantileInPlace(work, n - 2, 0.5) + floor);
    }
}

double quantileInPlace(double* values, int n, double fraction) {
    if (n <= 0) return 0.0;
    // Rounds to the nearest rank without interpolating: fraction 0.5 of 4 values picks index 2.
    int k = static_cast<int>(fraction * (n - 1) + 0.5);
    k = std::clamp(k, 0, n - 1);
    std::nth_element(values, values + k, values + n);
    return values[k];
}

}  // namespace ecgplug::writer
