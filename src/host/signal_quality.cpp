#include "host/signal_quality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ecgplug::host {

namespace {

// The amplitude of the sine at `hertz` whose period is `period` samples for
// `cycles` cycles (50 Hz: 10 samples, 1 cycle; 60 Hz: 25 samples, 3 cycles):
// the samples summed by their place in the period, then one small transform.
// Integer sums, so the lead is read once and fast.
double sineAmplitude(const std::vector<std::int16_t>& samples, int period, int cycles) {
    // 5000 samples of 16 bits sum within 32 bits.
    std::vector<std::int32_t> byPhase(static_cast<std::size_t>(period), 0);
    const std::size_t width = byPhase.size();
    std::size_t start = 0;
    for (; start + width <= samples.size(); start += width)
        for (std::size_t k = 0; k < width; ++k) byPhase[k] += samples[start + k];
    for (std::size_t k = 0; start + k < samples.size(); ++k) byPhase[k] += samples[start + k];
    double real = 0.0, imaginary = 0.0;
    for (int k = 0; k < period; ++k) {
        const double angle = 2.0 * std::numbers::pi * cycles * k / period;
        real += static_cast<double>(byPhase[static_cast<std::size_t>(k)]) * std::cos(angle);
        imaginary -= static_cast<double>(byPhase[static_cast<std::size_t>(k)]) * std::sin(angle);
    }
    return 2.0 * std::hypot(real, imaginary) / static_cast<double>(samples.size());
}

// Samples in runs held at `extreme`, entered steeply: a wave cut off where the
// signal ran out of range, not the broad top of a slow wave, which arrives at
// its extreme gently.
int samplesHeldAt(const std::vector<std::int16_t>& samples, std::int16_t extreme, double steepUnits) {
    // Most leads touch their extreme a few times: a count (which vectorises)
    // settles those without the walk along the runs.
    if (std::count(samples.begin(), samples.end(), extreme) < quality::kClippedRun) return 0;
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
// complexes do not move. Every seventh sample is enough for a median of a
// second; 7 shares no factor with the 10 and 25 samples of a 50 and 60 Hz
// hum's period, so a hum does not bias it.
double medianRange(const std::vector<std::int16_t>& samples) {
    const std::size_t window = quality::kWanderWindowSamples;
    constexpr std::size_t kStride = 7;
    std::vector<std::int16_t> part(window / kStride);
    int lowest = 0, highest = 0;
    bool first = true;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        for (std::size_t i = 0; i < part.size(); ++i) part[i] = samples[start + i * kStride];
        const auto middle = part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2);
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
        // Plain loops rather than std::minmax_element, which returns places and so does not vectorise.
        std::int16_t low = samples.front(), high = samples.front();
        for (const std::int16_t sample : samples) {
            low = std::min(low, sample);
            high = std::max(high, sample);
        }
        quality.peakToPeakMicrovolts = (high - low) * microvoltsPerUnit;
        quality.flat = quality.peakToPeakMicrovolts < quality::kFlatMicrovolts;
        const double steep = quality::kClippedStepMicrovolts / microvoltsPerUnit;
        if (!quality.flat)
            quality.clippedSamples = samplesHeldAt(samples, high, steep) + samplesHeldAt(samples, low, steep);
        quality.clipped = quality.clippedSamples > 0;
        quality.mainsMicrovolts = std::max(sineAmplitude(samples, 10, 1), sineAmplitude(samples, 25, 3)) * microvoltsPerUnit;
        quality.mains = quality.mainsMicrovolts > quality::kMainsMicrovolts;
        quality.wanderMicrovolts = medianRange(samples) * microvoltsPerUnit;
        quality.wander = quality.wanderMicrovolts > quality::kWanderMicrovolts;
    }
    return found;
}

}  // namespace ecgplug::host
