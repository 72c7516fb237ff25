// Decoded units and microvolts. Standard library only: every layer may include it.
//
// The record declares 1.25 (item 3722): microvolts per unit of the decoded
// rhythm leads (WaveBlock rhythm, items 3700 to 3711), the signal a host draws.
// The decoder brings the rhythm to full rate with divisor 64 and the reference
// beats with 128 (format/filter_taps.h), so the rhythm comes out at twice the
// scale of the reference beats and of the half-rate working values: one
// reference-beat unit is 2.5 microvolts.
#pragma once

namespace ecgplug::format {

inline constexpr double kRhythmMicrovoltsPerUnit = 1.25;                          // WaveBlock rhythm leads
inline constexpr double kReferenceMicrovoltsPerUnit = 2 * kRhythmMicrovoltsPerUnit;  // WaveBlock reference beats
inline constexpr double kHalfRateMicrovoltsPerUnit = kReferenceMicrovoltsPerUnit;    // the decoder's working values

}  // namespace ecgplug::format
