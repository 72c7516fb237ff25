// A made-up but ECG-like 12-lead recording (10 s at 500 Hz, 72 beats a minute),
// the same on every machine, for drawing tests that need no record.
#pragma once

#include "host/lead_names.h"

namespace clitest {

// Raw units at `microvoltsPerUnit`, by WaveBlock position.
ecgplug::host::LeadSamples syntheticLeads(double microvoltsPerUnit);

}  // namespace clitest
