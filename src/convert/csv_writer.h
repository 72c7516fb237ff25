// Internal to the converters: twelve leads as CSV. A header line (time_s, then
// the leads in reading order), a units line, then one row per sample at 500 Hz.
#pragma once

#include <string>

#include "record_content.h"

namespace ecgplug::convert {

enum class CsvValues { Microvolts, Units };

// `microvoltsPerUnit`: the scale of the leads (rhythm or reference beats). In
// units, the units line names that scale ("1.25uV"), so the file still says
// what a number means.
std::string leadsCsv(const Leads& leads, double microvoltsPerUnit, CsvValues values);

}  // namespace ecgplug::convert
