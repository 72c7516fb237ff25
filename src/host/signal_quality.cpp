#include "host/signal_quality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ecgplug::host {

namespace {

constexpr double kSampleRate = 500.0;

// Goertzel's single-bin transform: the amplitude of the sine at `hertz`. Ten
// seconds put 50 and 60 Hz exactly on a bin.
double sineAmplitude(const std::vector<std::int16_t>& samples, double hertz) {
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hertz / kSampleRate);
    double previous = 0.0, beforePrevious = 0.0;
    for (const std::int16_t sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

// Samples in runs held at `extreme`, entered steeply: a wave cut off where the
// signal ran out of range, not the broad top of a slow wave, which arrives at
// its extreme gently.
int samplesHeldAt(const std::vector<std::int16_t>& samples, std::int16_t extreme, double steepUnits) {
    int held = 0;
    std::size_t at = 0;
    while (at < samples.size()) {
        if (samples[at] != extreme) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < samples.size() && samples[end] == extreme) ++end;
        const bool steep = at >= 2 && std::abs(samples[at - 2] - extreme) >= steepUnits;
        if (end - at >= static_cast<std::size_t>(quality::kClippedRun) && steep) held += static_cast<int>(end - at);
        at = end;
    }
    return held;
}

// The range of the medians of successive windows: slow drift, which the QRS
// complexes do not move.
double medianRange(const std::vector<std::int16_t>& samples) {
    const std::size_t window = quality::kWanderWindowSamples;
    std::vector<std::int16_t> part(window);
    int lowest = 0, highest = 0;
    bool first = true;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), window, part.begin());
        const auto middle = part.begin() + static_cast<std::ptrdiff_t>(window / 2);
        std::nth_element(part.begin(), middle, part.end());
        const int median = *middle;
        lowest = first ? median : std::min(lowest, median);
        highest = first ? median : std::max(highest, median);
        first = false;
    }
    return highest - lowest;
}

}  // namespace

std::vector<LeadQuality> leadQuality(const LeadSamples& leads, double microvoltsPerUnit) {
    std::vector<LeadQuality> found(leads.size());
    for (std::size_t lead = 0; lead < leads.size(); ++lead) {
        const std::vector<std::int16_t>& samples = leads[lead];
        LeadQuality& quality = found[lead];
        if (samples.empty()) {
            quality.flat = true;
            continue;
        }
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        quality.peakToPeakMicrovolts = (*high - *low) * microvoltsPerUnit;
        quality.flat = quality.peakToPeakMicrovolts < quality::kFlatMicrovolts;
        const double steep = quality::kClippedStepMicrovolts / microvoltsPerUnit;
        if (!quality.flat)
            quality.clippedSamples = samplesHeldAt(samples, *high, steep) + samplesHeldAt(samples, *low, steep);
        quality.clipped = quality.clippedSamples > 0;
        quality.mainsMicrovolts = std::max(sineAmplitude(samples, 50.0), sineAmplitude(samples, 60.0)) * microvoltsPerUnit;
        quality.mains = quality.mainsMicrovolts > quality::kMainsMicrovolts;
        quality.wanderMicrovolts = medianRange(samples) * microvoltsPerUnit;
        quality.wander = quality.wanderMicrovolts > quality::kWanderMicrovolts;
    }
    return found;
}

}  // namespace ecgplug::host
