#include "csv_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace ecgplug::convert {

namespace {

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

std::string unitName(double microvoltsPerUnit, CsvValues values) {
    if (values == CsvValues::Microvolts) return "uV";
    std::string name;
    appendNumber(name, microvoltsPerUnit);
    return name + "uV";
}

}  // namespace

std::string leadsCsv(const Leads& leads, double microvoltsPerUnit, CsvValues values) {
    std::size_t rows = leads[0].size();
    for (const auto& lead : leads) rows = std::min(rows, lead.size());

    std::string csv = "time_s";
    for (const char* name : kLeadNames) csv += std::string(",") + name;
    csv += "\ns";
    const std::string unit = "," + unitName(microvoltsPerUnit, values);
    for (std::size_t lead = 0; lead < leads.size(); ++lead) csv += unit;
    csv += '\n';
    csv.reserve(csv.size() + rows * 80);
    for (std::size_t row = 0; row < rows; ++row) {
        char time[24];
        std::snprintf(time, sizeof time, "%.3f", static_cast<double>(row) / kSampleRate);
        csv += time;
        for (const auto& lead : leads) {
            csv += ',';
            const int units = lead[row];
            if (values == CsvValues::Units) appendNumber(csv, units);
            else appendNumber(csv, units * microvoltsPerUnit);
        }
        csv += '\n';
    }
    return csv;
}

}  // namespace ecgplug::convert
