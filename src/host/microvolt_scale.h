// How decoded sample units map to microvolts: the record writer's definition,
// so that what `encode` stores and what `decode` and `plot` show agree.
#pragma once

#include "writer/scale.h"

namespace ecgplug::host {

inline constexpr double kRhythmMicrovoltsPerUnit = ecgplug::writer::kRhythmMicrovoltsPerUnit;
inline constexpr double kReferenceMicrovoltsPerUnit = ecgplug::writer::kReferenceMicrovoltsPerUnit;

}  // namespace ecgplug::host
