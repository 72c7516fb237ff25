// How decoded sample units map to microvolts (format/scale.h), so that what
// `encode` stores and what `decode` and `plot` show agree.
#pragma once

#include "format/scale.h"

namespace ecgplug::host {

using ecgplug::format::kReferenceMicrovoltsPerUnit;
using ecgplug::format::kRhythmMicrovoltsPerUnit;

}  // namespace ecgplug::host
