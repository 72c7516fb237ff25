#include "qrs_detector.h"

#include <algorithm>

#include "signal_tools.h"

namespace ecgplug::writer {

namespace {

constexpr int kN = kFullRateSamples;
constexpr int kBaselineHalfWidth = 50;   // 0.2 s mean
constexpr int kSmoothHalfWidth = 4;      // 18 ms
constexpr int kIntegrateHalfWidth = 37;  // 150 ms
constexpr int kRefractory = 100;         // 0.2 s between beats
constexpr int kFiducialSearch = 40;      // 80 ms around a peak
constexpr int kEnergySmoothHalfWidth = 5;
constexpr double kThresholdShare = 0.3;
constexpr double kMedianMultiple = 4.0;
constexpr double kSearchBackShare = 0.5;
constexpr double kSearchBackGap = 1.6;   // RR intervals
constexpr int kPeakSearch = 30;          // 60 ms: from the energy maximum to the QRS peak
constexpr double kNoiseFloor = 1e-9;

void addLeadEnergy(const double* lead, double weight, QrsScratch& s) {
    // The magnitude, for the fiducial point, is taken without the baseline.
    movingAverage(lead, s.filtered, kN, kBaselineHalfWidth);
    for (int i = 0; i < kN; ++i) {
        const double centred = lead[i] - s.filtered[i];
        s.magnitude[i] += weight * weight * centred * centred;
    }
    // The energy is the squared slope of the smoothed lead; a slope sees no
    // level, and slow waves have small slopes.
    movingAverage(lead, s.smoothed, kN, kSmoothHalfWidth);
    double sum = 0.0;
    for (int i = 0; i < kN; ++i) {
        const double d = s.smoothed[std::min(i + 1, kN - 1)] - s.smoothed[std::max(i - 1, 0)];
        s.filtered[i] = d * d;
        sum += s.filtered[i];
    }
    // The smoothing's window is cut short at the recording's ends, where it lets
    // through what it otherwise removes: those few samples count for nothing.
    for (int i = 0; i <= kSmoothHalfWidth + 1; ++i) {
        sum -= s.filtered[i] + s.filtered[kN - 1 - i];
        s.filtered[i] = s.filtered[kN - 1 - i] = 0.0;
    }
    const double mean = sum / kN;
    if (mean <= 0.0) return;  // a flat lead tells nothing
    for (int i = 0; i < kN; ++i) s.energy[i] += s.filtered[i] / mean;
}

// Local maxima of the integrated energy, each the highest within the refractory span.
int findCandidates(QrsScratch& s) {
    int count = 0;
    for (int i = 0; i < kN; ++i) {
        const double value = s.integrated[i];
        if (value <= 0.0) continue;
        bool highest = true;
        for (int j = std::max(0, i - kRefractory); j <= std::min(kN - 1, i + kRefractory) && highest; ++j)
            if (s.integrated[j] > value || (s.integrated[j] == value && j < i)) highest = false;
        if (highest) s.candidates[count++] = i;
    }
    return count;
}

double medianInterval(const int* beats, int count, double* work) {
    if (count < 2) return 0.0;
    for (int i = 1; i < count; ++i) work[i - 1] = beats[i] - beats[i - 1];
    return quantileInPlace(work, count - 1, 0.5);
}

}  // namespace

int detectQrs(const double* const* leads, int leadCount, int* fiducials, QrsScratch& s) {
    double weights[kMaxQrsLeads];
    noiseWeights(leads, leadCount, kN, kNoiseFloor, weights, s.heights);
    std::fill(s.energy, s.energy + kN, 0.0);
    std::fill(s.magnitude, s.magnitude + kN, 0.0);
    for (int lead = 0; lead < leadCount; ++lead) addLeadEnergy(leads[lead], weights[lead], s);
    movingAverage(s.energy, s.integrated, kN, kIntegrateHalfWidth);

    const int candidates = findCandidates(s);
    if (candidates == 0) return 0;
    for (int i = 0; i < candidates; ++i) s.heights[i] = s.integrated[s.candidates[i]];
    std::sort(s.heights, s.heights + candidates, [](double a, double b) { return a > b; });
    // A complex stands out of the signal around it: a peak also has to reach a
    // few times the median energy, so a sine wave or steady noise has no beats.
    const double highest = s.heights[std::min(2, candidates - 1)];
    std::copy(s.integrated, s.integrated + kN, s.heights);
    const double median = quantileInPlace(s.heights, kN, 0.5);
    const double threshold = std::max(kThresholdShare * highest, kMedianMultiple * median);

    int peaks[kMaxDetectedBeats];
    int count = 0;
    for (int i = 0; i < candidates && count < kMaxDetectedBeats; ++i)
        if (s.integrated[s.candidates[i]] >= threshold) peaks[count++] = s.candidates[i];

    // Search back: a gap much longer than the usual interval takes its best
    // candidate at a lower threshold.
    const double rr = medianInterval(peaks, count, s.heights);
    if (rr > 0.0) {
        for (int i = 0; i < candidates && count < kMaxDetectedBeats; ++i) {
            const int c = s.candidates[i];
            const double value = s.integrated[c];
            if (value >= threshold || value < kSearchBackShare * threshold) continue;
            int* next = std::upper_bound(peaks, peaks + count, c);
            const int before = next == peaks ? -1 : *(next - 1);
            const int after = next == peaks + count ? -1 : *next;
            if (before < 0 || after < 0 || after - before < kSearchBackGap * rr) continue;
            if (c - before < 0.4 * rr || after - c < 0.4 * rr) continue;
            std::copy_backward(next, peaks + count, peaks + count + 1);
            *next = c;
            ++count;
        }
    }

    // The fiducial point: the largest spatial magnitude of the complex (its
    // main peak), near the steepest part that the energy marks.
    movingAverage(s.energy, s.smoothed, kN, kEnergySmoothHalfWidth);
    for (int i = 0; i < count; ++i) {
        int steepest = peaks[i];
        for (int j = std::max(0, peaks[i] - kFiducialSearch); j <= std::min(kN - 1, peaks[i] + kFiducialSearch); ++j)
            if (s.smoothed[j] > s.smoothed[steepest]) steepest = j;
        int best = steepest;
        for (int j = std::max(0, steepest - kPeakSearch); j <= std::min(kN - 1, steepest + kPeakSearch); ++j)
            if (s.magnitude[j] > s.magnitude[best]) best = j;
        fiducials[i] = best;
    }
    // Two peaks may settle on one complex; keep the first.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (kept == 0 || fiducials[i] - fiducials[kept - 1] >= kRefractory) fiducials[kept++] = fiducials[i];
    return kept;
}

}  // namespace ecgplug::writer
