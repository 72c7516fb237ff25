// Internal to the writer: sample counts at the three rates of a record's waveforms.
#pragma once

namespace ecgplug::writer {

inline constexpr int kFullRateSamples = 5000;    // 500 Hz, 10 s: stored and decoded leads
inline constexpr int kHalfRateSamples = 2500;    // rhythm rows before up-sampling
inline constexpr int kQuarterRateSamples = 1250; // coded lead values
inline constexpr int kReferenceLength = 300;     // half-rate samples of a reference beat
inline constexpr int kReferenceFiducial = 125;   // the sample that lines up with a beat position
inline constexpr int kFullReferenceLength = 600; // decoded reference beat, full rate
inline constexpr double kSampleRate = 500.0;     // full-rate samples per second

}  // namespace ecgplug::writer
