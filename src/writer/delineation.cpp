/*
 * Finds the wave boundaries of the reference beats in one pass over all leads together, so the
 * leads share one set of points. The QRS comes first, from slopes alone, because the later steps
 * hang on it: its onset places the samples that give each lead's level, and the T and P searches
 * measure deviation from those levels in windows set from its offset and onset. Each boundary is
 * found by walking outward from a peak until the curve falls to a share of that peak or a limit is
 * reached.
 */
#include "delineation.h"

#include <algorithm>
#include <cmath>

#include "scale.h"

namespace ecgplug::writer {

namespace {

constexpr int kN = kFullReferenceLength;
constexpr int kFiducial = 2 * kReferenceFiducial;  // full-rate sample of the fiducial point
constexpr int kQrsSearch = 40;
constexpr double kQrsShare = 0.08;
constexpr int kQrsMaxHalfWidth = 80;
constexpr int kIsoelectricFirst = 8;  // samples before the QRS onset averaged for each lead's level
constexpr int kIsoelectricLast = 2;
constexpr int kTStart = 40;   // samples after the QRS offset
constexpr int kTEnd = 250;
constexpr double kTShare = 0.15;
constexpr int kTIntervalShare = 75;  // percent of the beat interval after the fiducial point
constexpr int kPSearch = 110;
constexpr int kPGap = 10;
constexpr double kPShare = 0.4;
constexpr double kMinPMicrovolts = 20.0;

struct Levels {
    double value[8];
};

double deviation(const std::int16_t (*refs)[kN], int leadCount, int n, const Levels& levels) {
    double sum = 0.0;
    for (int lead = 0; lead < leadCount; ++lead) {
        const double d = refs[lead][n] - levels.value[lead];
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Of equal deviations the earliest sample wins. The range must not be empty, as `first` is
// returned unchecked.
int largestDeviation(const std::int16_t (*refs)[kN], int leadCount, int first, int last, const Levels& levels) {
    int best = first;
    for (int n = first; n <= last; ++n)
        if (deviation(refs, leadCount, n, levels) > deviation(refs, leadCount, best, levels)) best = n;
    return best;
}

}  // namespace

BeatPoints delineateReferenceBeats(const std::int16_t (*refs)[kN], int leadCount, int interval) {
    double velocity[kN] = {};
    // The slope at n is the mean of three central differences, which read n - 2 to n + 2; the two
    // samples at each end therefore keep velocity 0.
    for (int n = 2; n < kN - 2; ++n) {
        double sum = 0.0;
        for (int lead = 0; lead < leadCount; ++lead)
            for (int j = -1; j <= 1; ++j) sum += std::abs(refs[lead][n + j + 1] - refs[lead][n + j - 1]);
        velocity[n] = sum / 3.0;
    }
    int peak = kFiducial;
    for (int n = kFiducial - kQrsSearch; n <= kFiducial + kQrsSearch; ++n)
        if (velocity[n] > velocity[peak]) peak = n;
    const double qrsThreshold = kQrsShare * velocity[peak];
    // The walk stops at sample 8 at the lowest, so the level average below, which starts 8 samples
    // before the onset, never reads before sample 0.
    int onset = peak;
    while (onset > peak - kQrsMaxHalfWidth && onset > kIsoelectricFirst && velocity[onset - 1] > qrsThreshold) --onset;
    int offset = peak;
    while (offset < peak + kQrsMaxHalfWidth && offset < kN - 3 && velocity[offset + 1] > qrsThreshold) ++offset;

    // The P points start at the QRS onset and the T end at the QRS offset, so the early returns
    // below leave a wave that was not found with no width.
    BeatPoints points{onset, onset, onset, offset, offset};
    if (velocity[peak] <= 0.0) return points;

    Levels levels{};
    for (int lead = 0; lead < leadCount; ++lead) {
        double sum = 0.0;
        for (int n = onset - kIsoelectricFirst; n <= onset - kIsoelectricLast; ++n) sum += refs[lead][n];
        levels.value[lead] = sum / (kIsoelectricFirst - kIsoelectricLast + 1);
    }

    // At a fast rate the next beat's P wave follows soon: the T wave ends before it.
    int tLimit = kN - 1;
    // With an interval of 400 samples the T wave must end within 300 samples of the fiducial
    // point.
    if (interval > 0) tLimit = std::min(tLimit, kFiducial + interval * kTIntervalShare / 100);
    // When the limit comes before the usual start, the search shrinks to the one sample at tLimit
    // instead of an empty range.
    const int tFirst = std::min(tLimit, offset + kTStart);
    const int tPeak = largestDeviation(refs, leadCount, tFirst, std::min(tLimit, offset + kTEnd), levels);
    const double tHeight = deviation(refs, leadCount, tPeak, levels);
    int tEnd = tPeak;
    while (tEnd < tLimit && deviation(refs, leadCount, tEnd, levels) > kTShare * tHeight) ++tEnd;
    points.tOffset = tEnd;

    const int pFirst = std::max(0, onset - kPSearch);
    const int pLast = onset - kPGap;
    if (pLast <= pFirst) return points;
    const int pPeak = largestDeviation(refs, leadCount, pFirst, pLast, levels);
    const double pHeight = deviation(refs, leadCount, pPeak, levels);
    // The height is the root of the summed squares over the leads, so several small deflections
    // together can pass the 20 microvolts.
    if (pHeight * kReferenceMicrovoltsPerUnit < kMinPMicrovolts) return points;
    int pStart = pPeak;
    while (pStart > pFirst && deviation(refs, leadCount, pStart, levels) > kPShare * pHeight) --pStart;
    int pEnd = pPeak;
    while (pEnd < onset && deviation(refs, leadCount, pEnd, levels) > kPShare * pHeight) ++pEnd;
    points.pOnset = pStart;
    points.pOffset = pEnd;
    return points;
}

}  // namespace ecgplug::writer
