// ecgplug decode FILE -o OUT: the twelve leads (or the twelve reference beats) as
// CSV with a time column, in microvolts or raw units.
#include <charconv>
#include <cstdio>
#include <string>

#include "command_decode.h"
#include "console.h"
#include "exit_codes.h"
#include "leads.h"
#include "microvolt_scale.h"
#include "pending_file.h"
#include "record_open.h"

namespace ecgcli {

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

// Columns in reading order; rows are samples at 500 Hz from time 0.
std::string leadsCsv(const LeadSamples& leads, const DecodeOptions& options) {
    const double scale = options.reference ? kReferenceMicrovoltsPerUnit : kRhythmMicrovoltsPerUnit;
    std::size_t rows = leads[0].size();
    for (const auto& lead : leads) rows = std::min(rows, lead.size());

    std::string csv = "time_s";
    for (const int lead : kReadingOrder) csv += "," + std::string(kWaveBlockLeadNames[static_cast<std::size_t>(lead)]);
    csv += '\n';
    csv.reserve(rows * 80);
    for (std::size_t row = 0; row < rows; ++row) {
        char time[16];
        std::snprintf(time, sizeof time, "%.3f", static_cast<double>(row) / ECGPLUG_WAVE_SAMPLE_RATE);
        csv += time;
        for (const int lead : kReadingOrder) {
            csv += ',';
            const int units = leads[static_cast<std::size_t>(lead)][row];
            if (options.raw) appendNumber(csv, units);
            else appendNumber(csv, units * scale);
        }
        csv += '\n';
    }
    return csv;
}

}  // namespace

int runDecode(const DecodeOptions& options) {
    HostRecord record;
    int exitCode = kExitOk;
    if (!openRecord(options.file, record, exitCode) || !decodeOrReport(options.file, record, exitCode))
        return exitCode;
    LeadSamples leads;
    if (!readLeads(record, options.reference, leads)) {
        reportFileError(options.file, "the decoded leads cannot be read");
        return kExitBadRecord;
    }
    const std::string csv = leadsCsv(leads, options);
    if (options.output == "-") {
        const bool written = std::fwrite(csv.data(), 1, csv.size(), stdout) == csv.size() && std::fflush(stdout) == 0;
        if (!written) reportError("cannot write to standard output");
        return written ? kExitOk : kExitFileError;
    }
    std::string error;
    if (!writeWholeFile(options.output, {reinterpret_cast<const unsigned char*>(csv.data()), csv.size()}, error)) {
        reportFileError(options.output, error);
        return kExitFileError;
    }
    return kExitOk;
}

}  // namespace ecgcli
