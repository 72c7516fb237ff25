#include "signal_tools.h"

#include <algorithm>

namespace ecgplug::writer {

void movingAverage(const double* in, double* out, int n, int halfWidth) {
    double sum = 0.0;
    int lo = 0;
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
        out[i] = window[count / 2];
    }
}

void estimateBaseline(const double* in, double* out, int n, int shortHalfWidth, int longHalfWidth, double* work,
                      double* window) {
    movingMedian(in, work, n, shortHalfWidth, window);
    movingMedian(work, out, n, longHalfWidth, window);
}

double quantileInPlace(double* values, int n, double fraction) {
    if (n <= 0) return 0.0;
    int k = static_cast<int>(fraction * (n - 1) + 0.5);
    k = std::clamp(k, 0, n - 1);
    std::nth_element(values, values + k, values + n);
    return values[k];
}

}  // namespace ecgplug::writer
