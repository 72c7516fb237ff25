// Internal to the writer, and the mapping every tool and test uses: decoded units
// and microvolts.
//
// The record declares 1.25 (item 3722). We read it as microvolts per unit of the
// decoded rhythm leads (WaveBlock rhythm, items 3700 to 3711), the signal a host
// draws. The decoding core brings the rhythm to full rate with divisor 64 and the
// reference beats with 128, so the rhythm comes out at twice the scale of the
// reference beats and of the half-rate working values: one reference-beat unit is
// 2.5 microvolts. A coded step (4 half-rate units) is therefore 10 microvolts.
#pragma once

namespace ecgplug::writer {

inline constexpr double kRhythmMicrovoltsPerUnit = 1.25;     // WaveBlock rhythm leads
inline constexpr double kReferenceMicrovoltsPerUnit = 2.5;   // WaveBlock reference beats
inline constexpr double kHalfRateMicrovoltsPerUnit = kReferenceMicrovoltsPerUnit;  // working values

// Decoded full-rate rhythm samples stay within this many units of their mean;
// the encoder clips input beyond it (and reports each clipped sample).
inline constexpr double kRhythmUnitLimit = 32000.0;

}  // namespace ecgplug::writer
