#include "beat_classes.h"

#include <algorithm>
#include <cmath>

#include "signal_tools.h"

namespace ecgplug::writer {

namespace {

constexpr int kMaxShift = 4;  // full-rate samples
constexpr double kMinCorrelation = 0.85;
constexpr double kMaxEnergyRatio = 1.67 * 1.67;
constexpr double kNoiseFloor = 1e-9;

// The QRS of one beat at `shift`, each lead's mean removed and scaled by the
// lead's weight. Samples outside the recording are left out of the comparison:
// [first, last) is the part of the window inside it.
struct Window {
    int first;
    int last;
};

Window extract(const double* const* leads, int leadCount, const double* weights, int fiducial, int shift,
               double* feature) {
    const int start = fiducial + shift - kQrsBefore;
    const Window window{std::max(0, -start), std::min(kQrsLength, kFullRateSamples - start)};
    for (int lead = 0; lead < leadCount; ++lead) {
        double* out = feature + lead * kQrsLength;
        std::fill(out, out + kQrsLength, 0.0);
        if (window.last <= window.first) continue;
        double mean = 0.0;
        for (int j = window.first; j < window.last; ++j) mean += leads[lead][start + j];
        mean /= window.last - window.first;
        for (int j = window.first; j < window.last; ++j) out[j] = weights[lead] * (leads[lead][start + j] - mean);
    }
    return window;
}

struct Match {
    double correlation;
    int shift;
};

Match bestMatch(const double* const* leads, int leadCount, const double* weights, int fiducial, const double* templ,
                double* feature) {
    Match best{-2.0, 0};
    for (int shift = -kMaxShift; shift <= kMaxShift; ++shift) {
        const Window window = extract(leads, leadCount, weights, fiducial, shift, feature);
        double cross = 0.0;
        double energy = 0.0;
        double templateEnergy = 0.0;
        for (int lead = 0; lead < leadCount; ++lead)
            for (int j = window.first; j < window.last; ++j) {
                const int i = lead * kQrsLength + j;
                cross += feature[i] * templ[i];
                energy += feature[i] * feature[i];
                templateEnergy += templ[i] * templ[i];
            }
        if (energy <= 0.0 || templateEnergy <= 0.0) continue;
        const double ratio = energy / templateEnergy;
        if (ratio > kMaxEnergyRatio || ratio < 1.0 / kMaxEnergyRatio) continue;
        const double correlation = cross / std::sqrt(energy * templateEnergy);
        if (correlation > best.correlation) best = {correlation, shift};
    }
    return best;
}

}  // namespace

void classifyBeats(const double* const* leads, int leadCount, const int* fiducials, int beatCount, bool* dominant,
                   ClassScratch& s) {
    const int length = leadCount * kQrsLength;
    double weights[kMaxLeads];
    noiseWeights(leads, leadCount, kFullRateSamples, kNoiseFloor, weights, s.work);
    int classes = 0;
    for (int beat = 0; beat < beatCount; ++beat) {
        int chosen = -1;
        Match chosenMatch{-2.0, 0};
        for (int c = 0; c < classes; ++c) {
            const Match match = bestMatch(leads, leadCount, weights, fiducials[beat], s.templates[c], s.feature);
            if (match.correlation >= kMinCorrelation && match.correlation > chosenMatch.correlation) {
                chosen = c;
                chosenMatch = match;
            }
        }
        if (chosen < 0 && classes < kMaxBeatClasses) {
            chosen = classes++;
            s.members[chosen] = 0;
            std::fill(s.templates[chosen], s.templates[chosen] + length, 0.0);
        }
        s.classOf[beat] = chosen;
        if (chosen < 0) continue;  // every class taken: an odd beat
        const Window window = extract(leads, leadCount, weights, fiducials[beat], chosenMatch.shift, s.feature);
        // A beat cut off by the recording's end updates only what it has; it does not found a template.
        if (window.last - window.first < kQrsLength && s.members[chosen] > 0) continue;
        const int n = ++s.members[chosen];
        for (int i = 0; i < length; ++i) s.templates[chosen][i] += (s.feature[i] - s.templates[chosen][i]) / n;
    }
    int dominantClass = 0;
    for (int c = 1; c < classes; ++c)
        if (s.members[c] > s.members[dominantClass]) dominantClass = c;
    // A second pass against the settled template keeps early beats from
    // depending on the order they came in.
    for (int beat = 0; beat < beatCount; ++beat) {
        const Match match =
            bestMatch(leads, leadCount, weights, fiducials[beat], s.templates[dominantClass], s.feature);
        dominant[beat] = classes > 0 && match.correlation >= kMinCorrelation;
    }
}

}  // namespace ecgplug::writer
