// Internal to the writer: decoded units and microvolts (format/scale.h), and
// the encoder's limit. A coded step (4 half-rate units) is 10 microvolts.
#pragma once

#include "format/scale.h"

namespace ecgplug::writer {

using format::kHalfRateMicrovoltsPerUnit;   // working values
using format::kReferenceMicrovoltsPerUnit;  // WaveBlock reference beats
using format::kRhythmMicrovoltsPerUnit;     // WaveBlock rhythm leads

// Decoded full-rate rhythm samples stay within this many units of their mean;
// the encoder clips input beyond it (and reports each clipped sample).
inline constexpr double kRhythmUnitLimit = 32000.0;

}  // namespace ecgplug::writer
