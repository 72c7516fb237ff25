/*
 * Builds the CSV text of a set of leads in memory. The overload for twelve leads pairs each lead
 * with its name and passes them to the general one, which cuts the row range, writes the header in
 * the chosen layout and then the rows.
 */
#include "csv_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace ecgplug::convert {

namespace {

// Without a precision, to_chars writes the shortest digits that read back as the same value, with
// a point in any locale: 3 * 1.25 gives 3.75 and 4 * 1.25 gives 5. It adds no end mark, so the
// length comes from result.ptr.
void appendNumber(std::string& text, double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    text.append(digits, result.ptr);
}

void appendNumber(std::string& text, int value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

}  // namespace

std::string leadsCsv(std::span<const CsvColumn> columns, double microvoltsPerUnit, CsvValues values,
                     std::size_t firstRow, std::size_t endRow, CsvLayout layout) {
    for (const CsvColumn& column : columns) endRow = std::min(endRow, column.samples.size());
    const char* unit = values == CsvValues::Units ? "adu" : "uV";
    std::string csv;
    if (layout == CsvLayout::UnitsRow) {
        csv = "time_s";
        for (const CsvColumn& column : columns) csv.append(",").append(column.name);
        csv += "\ns";
        for (std::size_t i = 0; i < columns.size(); ++i) csv.append(",").append(unit);
    } else {
        csv = "time (s)";
        for (const CsvColumn& column : columns) csv.append(",").append(column.name).append(" (").append(unit).append(")");
    }
    csv += '\n';
    // The test keeps the unsigned difference from wrapping when the range is empty.
    if (endRow > firstRow) csv.reserve(csv.size() + (endRow - firstRow) * (8 + 8 * columns.size()));
    for (std::size_t row = firstRow; row < endRow; ++row) {
        char time[24];
        // The row number counts from the start of the record, not from firstRow: row 250 is 0.500
        // at 500 Hz.
        std::snprintf(time, sizeof time, "%.3f", static_cast<double>(row) / kSampleRate);
        csv += time;
        for (const CsvColumn& column : columns) {
            csv += ',';
            const int units = column.samples[row];
            if (values == CsvValues::Units) appendNumber(csv, units);
            else appendNumber(csv, units * microvoltsPerUnit);
        }
        csv += '\n';
    }
    return csv;
}

std::string leadsCsv(const Leads& leads, double microvoltsPerUnit, CsvValues values) {
    std::vector<CsvColumn> columns;
    for (std::size_t lead = 0; lead < leads.size(); ++lead) columns.push_back({kLeadNames[lead], leads[lead]});
    // The largest possible end row, which the general overload cuts to the lead length.
    return leadsCsv(columns, microvoltsPerUnit, values, 0, static_cast<std::size_t>(-1));
}

}  // namespace ecgplug::convert
