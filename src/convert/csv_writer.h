// Internal to the converters: leads as CSV. A header line whose names carry
// the units ("time (s)", then "I (uV)" and so on, or "(adu)" for raw decoded
// units), so that every cell below it is a number for pandas, R or a
// spreadsheet; then one row per sample at 500 Hz with its time from the
// record's start. CsvLayout::UnitsRow writes the names alone and a units line
// under them instead (s, then uV or adu, as WFDB's rdsamp -v prints them).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record_content.h"

namespace ecgplug::convert {

enum class CsvValues { Microvolts, Units };
enum class CsvLayout { UnitsInNames, UnitsRow };

struct CsvColumn {
    std::string_view name;
    std::span<const std::int16_t> samples;
};

// Rows `firstRow` to `endRow` - 1 of every column (cut to the shortest column).
// `microvoltsPerUnit`: the scale of the samples (rhythm or reference beats).
std::string leadsCsv(std::span<const CsvColumn> columns, double microvoltsPerUnit, CsvValues values,
                     std::size_t firstRow, std::size_t endRow, CsvLayout layout = CsvLayout::UnitsInNames);

// Every row of the twelve leads in reading order.
std::string leadsCsv(const Leads& leads, double microvoltsPerUnit, CsvValues values);

}  // namespace ecgplug::convert
