// A table of leads in CSV: a header row naming the columns, then one row per
// sample. Read with libcsv, so quoted cells and CRLF lines need nothing of
// ours; a UTF-8 byte order mark is skipped, the separator (',' ';' or tab) is
// the one the header uses, lead names match in any case, and a column named
// time (time, t, time_s, time_ms, seconds, ...) gives the sampling rate.
// Columns that name no lead and no time are left out. A row of units under the
// header ("s,uV,uV,...", as rdsamp -v writes it) sets the units.
#pragma once

#include <cstddef>
#include <string>

#include "signal_input.h"

namespace ecgplug::writer {

// Fills `input`'s leads, names and firstRow, its sampling rate when a time
// column states one, and its units when a units row does. False with `error` ("row R, column C: ...") otherwise.
bool readSignalCsv(const char* text, std::size_t length, SignalInput& input, std::string& error);

}  // namespace ecgplug::writer
