// How decoded sample units map to microvolts (format/scale.h), so that what
// `encode` stores and what `decode` and `plot` show agree.
#pragma once

#include "format/scale.h"

namespace ecgcli {

using ecgplug::format::kReferenceMicrovoltsPerUnit;
using ecgplug::format::kRhythmMicrovoltsPerUnit;

}  // namespace ecgcli
