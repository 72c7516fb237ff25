// Internal to the aECG converter: HL7 timestamps of samples.
#pragma once

#include <string>

#include "record_content.h"

namespace ecgplug::convert {

// HL7 TS of `start` plus `milliseconds`: YYYYMMDDHHMMSS.mmm.
std::string hl7Timestamp(const StartTime& start, long milliseconds);

// Seconds as an HL7 physical quantity value: 1.234.
std::string secondsText(long milliseconds);

}  // namespace ecgplug::convert
