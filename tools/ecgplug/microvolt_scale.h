// How decoded sample units map to microvolts. The rhythm leads come out of the
// decoder at twice the scale of the reference beats.
// TODO(encoder): replace with the record writer's definition when it lands.
#pragma once

namespace ecgcli {

inline constexpr double kRhythmMicrovoltsPerUnit = 0.625;
inline constexpr double kReferenceMicrovoltsPerUnit = 1.25;

inline double rhythmMicrovolts(int units) { return units * kRhythmMicrovoltsPerUnit; }
inline double referenceMicrovolts(int units) { return units * kReferenceMicrovoltsPerUnit; }

}  // namespace ecgcli
