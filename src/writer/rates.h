// Internal to the writer: sample counts at the three rates of a record's
// waveforms (format/samples.h), under the writer's names.
#pragma once

#include "format/samples.h"

namespace ecgplug::writer {

using format::kFullRateSamples;     // 500 Hz, 10 s: stored and decoded leads
using format::kHalfRateSamples;     // rhythm rows before up-sampling
using format::kQuarterRateSamples;  // coded lead values
inline constexpr int kReferenceLength = format::kHalfRateBeatSamples;      // half-rate samples of a reference beat
inline constexpr int kReferenceFiducial = format::kFiducialSample;         // lines up with a beat position
inline constexpr int kFullReferenceLength = format::kFullRateBeatSamples;  // decoded reference beat, full rate
inline constexpr double kSampleRate = format::kSampleRate;                 // full-rate samples per second

}  // namespace ecgplug::writer
