// Internal to the converters: leads as CSV. A header line (time_s, then the
// column names), a units line (s, then uV, or adu for raw decoded units, as
// WFDB's rdsamp -v prints them), then one row per sample at 500 Hz with its time
// from the record's start.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record_content.h"

namespace ecgplug::convert {

enum class CsvValues { Microvolts, Units };

struct CsvColumn {
    std::string_view name;
    std::span<const std::int16_t> samples;
};

// Rows `firstRow` to `endRow` - 1 of every column (cut to the shortest column).
// `microvoltsPerUnit`: the scale of the samples (rhythm or reference beats).
std::string leadsCsv(std::span<const CsvColumn> columns, double microvoltsPerUnit, CsvValues values,
                     std::size_t firstRow, std::size_t endRow);

// Every row of the twelve leads in reading order.
std::string leadsCsv(const Leads& leads, double microvoltsPerUnit, CsvValues values);

}  // namespace ecgplug::convert
