/*
 * Measures how closely one recording's leads follow another's, and makes the signal that serves as
 * the bound. The PRDN functions compare two leads with their means removed, the band variant after
 * passing both through one filter. Beat finding adds up the rectified band-passed leads and picks
 * peaks above a share of a high percentile. The bound signal depends on those peaks, so one set of
 * beats is found from all leads together before any single lead is rebuilt.
 */
#include "fidelity_figures.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "writer/band_filter.h"

namespace fidelity {

namespace {

using ecgplug::writer::IirFilter;

constexpr int kBefore = 200;  // 400 ms
constexpr int kAfter = 400;   // 800 ms
constexpr int kPeakDistance = 150;  // 300 ms
constexpr double kPeakShare = 0.35;

Lead filtered(const IirFilter& filter, const Lead& x) {
    auto scratch = std::make_unique<ecgplug::writer::FiltFiltScratch>();
    Lead y(x.size());
    ecgplug::writer::filtFilt(filter, x.data(), y.data(), static_cast<int>(x.size()), *scratch);
    return y;
}

}  // namespace

// y needs at least as many samples as x, since the loop runs over x's length. Removing each mean
// first means a constant offset between the two costs nothing.
double prdn(const Lead& x, const Lead& y) {
    const double n = static_cast<double>(x.size());
    const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = (x[i] - mx) - (y[i] - my);
        error += d * d;
        energy += (x[i] - mx) * (x[i] - mx);
    }
    return energy > 0.0 ? 100.0 * std::sqrt(error / energy) : -1.0;
}

double bandPrdn(const Lead& x, const Lead& y) {
    const IirFilter& band = ecgplug::writer::bandPassOfFigures();
    return prdn(filtered(band, x), filtered(band, y));
}

double percentile(Lead x, double q) {
    // Sorting is why x comes by value; it must not be empty. For 5000 samples and q = 99, `at` is
    // 4949.01, so the result lies a hundredth of the way from sorted sample 4949 to 4950. The cap
    // on `above` matters at q = 100.
    std::sort(x.begin(), x.end());
    const double at = q / 100.0 * static_cast<double>(x.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, x.size() - 1);
    return x[below] + (at - static_cast<double>(below)) * (x[above] - x[below]);
}

std::vector<int> findPeaks(const Lead& signal, double height, int distance) {
    // Local maxima; a flat top counts once, at its middle (rounded down).
    const double* x = signal.data();
    std::vector<int> peaks;
    const int n = static_cast<int>(signal.size());
    for (int i = 1; i < n - 1;) {
        if (x[i - 1] < x[i]) {
            int ahead = i + 1;
            while (ahead < n - 1 && x[ahead] == x[i]) ++ahead;
            if (x[ahead] < x[i]) {
                // A top over samples 10 to 12 leaves `ahead` at 13 and gives 11. A top that runs
                // into the last sample has no fall after it and is not counted.
                peaks.push_back((i + ahead - 1) / 2);
                i = ahead;
                continue;
            }
        }
        ++i;
    }
    std::erase_if(peaks, [&](int p) { return x[p] < height; });
    // Higher peaks first; a peak closer than `distance` to a kept one goes.
    const int count = static_cast<int>(peaks.size());
    const int* p = peaks.data();
    std::vector<int> order(peaks.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable order lets the earlier of two equally high peaks win.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return x[p[a]] > x[p[b]]; });
    std::vector<char> keepFlags(peaks.size(), 1);
    char* keep = keepFlags.data();
    for (int i : order) {
        // A dropped peak drops nobody itself: with distance 150 and heights 9, 8, 7 at 1000, 1100,
        // 1200, the first removes the second and the third stays.
        if (!keep[i]) continue;
        for (int j = i - 1; j >= 0 && p[i] - p[j] < distance; --j) keep[j] = 0;
        for (int j = i + 1; j < count && p[j] - p[i] < distance; ++j) keep[j] = 0;
    }
    std::vector<int> kept;
    for (int i = 0; i < count; ++i)
        if (keep[i]) kept.push_back(p[i]);
    return kept;
}

std::vector<int> rPeaks(const std::vector<Lead>& leads) {
    const IirFilter qrs = ecgplug::writer::butterworthBandPass(3, 5.0, 30.0, kRate);
    Lead sum(kSamples, 0.0);
    for (const Lead& lead : leads) {
        const Lead band = filtered(qrs, lead);
        // Absolute values keep deflections of opposite sign in different leads from cancelling.
        for (std::size_t n = 0; n < sum.size(); ++n) sum[n] += std::abs(band[n]);
    }
    return findPeaks(sum, kPeakShare * percentile(sum, 99.0), kPeakDistance);
}

std::vector<Lead> boundSignals(const std::vector<Lead>& leads) {
    const IirFilter lowPass = ecgplug::writer::butterworthLowPass(8, 62.5, kRate);
    std::vector<int> beats;
    for (int p : rPeaks(leads))
        if (p - kBefore >= 0 && p + kAfter <= kSamples) beats.push_back(p);
    std::vector<Lead> bound;
    for (const Lead& x : leads) {
        Lead low = filtered(lowPass, x);
        if (!beats.empty()) {
            const double* in = x.data();
            double* y = low.data();
            double templ[kBefore + kAfter] = {};
            for (int p : beats)
                for (int t = 0; t < kBefore + kAfter; ++t) templ[t] += in[p - kBefore + t] - y[p - kBefore + t];
            // The mean is complete before anything is added to y: windows of neighbouring beats
            // can overlap, and an early addition would change what later beats seem to have lost.
            for (double& v : templ) v /= static_cast<double>(beats.size());
            for (int p : beats)
                for (int t = 0; t < kBefore + kAfter; ++t) y[p - kBefore + t] += templ[t];
        }
        bound.push_back(std::move(low));
    }
    return bound;
}

}  // namespace fidelity
