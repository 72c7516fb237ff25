// ecgplug decode FILE -o OUT: the twelve leads (or the twelve reference beats) as
// CSV with a time column, in microvolts or raw units.
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "console.h"
#include "exit_codes.h"
#include "leads.h"
#include "microvolt_scale.h"
#include "pending_file.h"
#include "record_open.h"

namespace ecgcli {

namespace {

struct DecodeOptions {
    std::string file;
    std::string output;
    bool raw = false;
    bool reference = false;
};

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

}  // namespace

void addDecodeCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<DecodeOptions>();
    CLI::App* command = app.add_subcommand("decode", "Write the twelve decoded leads to CSV");
    command->add_option("FILE", options->file, "Record file")->required();
    command->add_option("-o,--output", options->output, "CSV file to write, or - for standard output")->required();
    command->add_flag("--raw", options->raw, "Raw decoded units instead of microvolts");
    command->add_flag("--reference", options->reference,
                      "The twelve 600-sample reference beats instead of the 10 s leads");
    command->footer(std::string("Columns: time_s, then I, II, III, aVR, aVL, aVF, V1 to V6; 500 rows per second.\n"
                                "Microvolts are decoded units times the scale of the lead area\n"
                                "(see 'ecgplug info --json': microvolts_per_unit).\n\n"
                                "Examples:\n"
                                "  ecgplug decode examples/sample.rec -o sample.csv\n"
                                "  ecgplug decode examples/sample.rec --reference -o beats.csv\n"
                                "  ecgplug decode examples/sample.rec --raw -o - | head -3\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runDecode(*options); });
}

}  // namespace ecgcli
