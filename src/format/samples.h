// Sample rate and sample counts of a record's waveforms at the three rates the
// decoder works at. Standard library only: every layer may include it.
#pragma once

namespace ecgplug::format {

inline constexpr int kSampleRate = 500;             // Hz, the full (output) rate
inline constexpr int kFullRateSamples = 5000;       // per lead: 10 s of decoded rhythm
inline constexpr int kHalfRateSamples = 2500;       // per lead: rhythm rows before the last up-sampling
inline constexpr int kQuarterRateSamples = 1250;    // per lead: coded values of a lead stream
inline constexpr int kHalfRateBeatSamples = 300;    // per lead: a coded reference beat
inline constexpr int kFullRateBeatSamples = 600;    // per lead: a decoded reference beat
inline constexpr int kFiducialSample = 125;         // of a half-rate reference beat: lines up with its beat position
static_assert(kFullRateSamples == 2 * kHalfRateSamples && kHalfRateSamples == 2 * kQuarterRateSamples);
static_assert(kFullRateBeatSamples == 2 * kHalfRateBeatSamples);

}  // namespace ecgplug::format
