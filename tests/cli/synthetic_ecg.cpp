#include "synthetic_ecg.h"

#include <array>
#include <cmath>

namespace clitest {

namespace {

// One wave of a beat: a Gaussian bump at `at` seconds after the beat's start.
struct Wave {
    double at;     // s
    double width;  // s
};

constexpr std::array<Wave, 5> kWaves = {{{0.10, 0.025}, {0.215, 0.010}, {0.24, 0.012}, {0.265, 0.010},
                                         {0.50, 0.045}}};  // P, Q, R, S, T

// Millivolts of P, Q, R, S, T for the eight stored leads I, II, V1 to V6.
constexpr std::array<std::array<double, 5>, 8> kAmplitudes = {{
    {0.10, -0.05, 0.80, -0.10, 0.25},
    {0.15, -0.08, 1.20, -0.20, 0.35},
    {0.08, 0.00, 0.25, -1.00, -0.10},
    {0.10, 0.00, 0.50, -1.40, 0.45},
    {0.10, -0.05, 0.90, -0.90, 0.50},
    {0.10, -0.08, 1.40, -0.50, 0.45},
    {0.10, -0.10, 1.30, -0.25, 0.35},
    {0.10, -0.08, 1.00, -0.10, 0.25},
}};

constexpr double kBeatSeconds = 60.0 / 72.0;

// The 0.3 s shift starts the recording between S and T rather than at a beat's start, so the first
// R peak, 0.24 s into a beat, comes at about 0.773 s.
double storedLead(int lead, double seconds) {
    const double inBeat = std::fmod(seconds + 0.3, kBeatSeconds);
    double millivolts = 0.05 * std::sin(2.0 * M_PI * 0.3 * seconds + lead);  // slow baseline wander
    for (std::size_t wave = 0; wave < kWaves.size(); ++wave) {
        const double distance = (inBeat - kWaves[wave].at) / kWaves[wave].width;
        millivolts += kAmplitudes[static_cast<std::size_t>(lead)][wave] * std::exp(-0.5 * distance * distance);
    }
    return millivolts;
}

}  // namespace

ecgplug::host::LeadSamples syntheticLeads(double microvoltsPerUnit) {
    ecgplug::host::LeadSamples leads;
    // The unit must not be zero and the result must fit 16 bits: 0.8 mV is 800 at 1 uV per unit.
    const auto toUnits = [microvoltsPerUnit](double millivolts) {
        return static_cast<std::int16_t>(std::lround(millivolts * 1000.0 / microvoltsPerUnit));
    };
    for (int i = 0; i < ECGPLUG_WAVE_RHYTHM_SAMPLES; ++i) {
        const double seconds = static_cast<double>(i) / ECGPLUG_WAVE_SAMPLE_RATE;
        std::array<double, 8> stored{};
        for (int lead = 0; lead < 8; ++lead) stored[static_cast<std::size_t>(lead)] = storedLead(lead, seconds);
        const double one = stored[0];
        const double two = stored[1];
        // III, aVR, aVL and aVF come last, computed before rounding: I = 0.8 and II = 1.2 give
        // 0.4, -1.0, 0.2 and 0.8.
        const std::array<double, ecgplug::host::kLeads> all = {one,       two,       stored[2],       stored[3],
                                                        stored[4], stored[5], stored[6],       stored[7],
                                                        two - one, -(one + two) / 2, one - two / 2, two - one / 2};
        for (std::size_t lead = 0; lead < all.size(); ++lead) leads[lead].push_back(toUnits(all[lead]));
    }
    return leads;
}

}  // namespace clitest
