// ecgplug decode FILE... -o OUT|-|DIR/: the twelve leads (or the twelve reference
// beats) as CSV with a time column, in microvolts or raw units. The second line
// states each column's units, as WFDB's rdsamp -v prints them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "command_decode.h"
#include "console.h"
#include "exit_codes.h"
#include "host/lead_selection.h"
#include "host/leads.h"
#include "host/pending_file.h"
#include "record_report.h"
#include "host_names.h"

namespace ecgcli {

namespace {

namespace fs = std::filesystem;

// A trailing slash names a folder even when it does not exist yet, which lets outputsFor make it;
// without the slash, "out" is a folder only if it is one already.
bool namesFolder(const std::string& output) {
    std::error_code error;
    return !output.empty() && (output.back() == '/' || fs::is_directory(output, error));
}

// Where each file's CSV goes, a folder made when missing; nothing after a
// reported mistake, whose exit code is in `failure`.
std::optional<std::vector<std::string>> outputsFor(const DecodeOptions& options, int& failure) {
    // Preset because nearly every refusal below is a usage mistake; only the failed folder changes
    // it. The value means something only when nothing is returned.
    failure = kExitUsage;
    std::vector<std::string> outputs;
    const bool folder = options.output != "-" && namesFolder(options.output);
    if (options.files.size() > 1 && !folder) {
        reportError("decode of several files writes one CSV each: give -o a folder (DIR/)");
        return std::nullopt;
    }
    for (const std::string& file : options.files) {
        if (!folder) {
            outputs.push_back(options.output);
            continue;
        }
        // Only the file name is kept: "a/r1.rec" with -o out/ gives "out/r1.csv". So "b/r1.rec"
        // would land on the same output, which the last loop catches.
        outputs.push_back((fs::path(options.output) / fs::path(file).filename().replace_extension(".csv")).string());
    }
    std::error_code made;
    // The comma runs create_directories and then tests the error code. Its return value would not
    // do, as it is false for a folder that already exists.
    if (folder && (fs::create_directories(options.output, made), made)) {
        reportFileError(options.output, "cannot make the output folder: " + made.message());
        failure = kExitFileError;
        return std::nullopt;
    }
    // Every output is compared with every input, not just its own, because writing the first CSV
    // could destroy a file still to be read. All pairs are settled before anything is decoded.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = 0; j < options.files.size(); ++j) {
            // "-" in and "-" out are standard input and output, not one file.
            const bool sameName = outputs[i] == options.files[j] && outputs[i] != "-";
            if (!sameName && !sameFile(outputs[i], options.files[j])) continue;
            reportFileError(outputs[i], "is an input of this command (" + options.files[j] + "); not written");
            return std::nullopt;
        }
        for (std::size_t j = 0; j < i; ++j) {
            // Equal names are tested as well as sameFile, since outputs that do not exist yet can
            // only be recognised by name.
            if (outputs[i] != outputs[j] && !sameFile(outputs[i], outputs[j])) continue;
            reportFileError(outputs[i], "would be written twice (by " + options.files[j] + " and " +
                                            options.files[i] + "); not written");
            return std::nullopt;
        }
    }
    return outputs;
}

// Goes from record to CSV in memory and writes last, so any failure before writeWholeFile leaves
// the output untouched.
int decodeOne(const std::string& file, const std::string& output, const DecodeOptions& options,
              const std::vector<int>& columns) {
    HostRecord record;
    int exitCode = kExitOk;
    const auto opened = openRecord(file, record, exitCode);
    if (!opened) return exitCode;
    // A checksum that differs is a warning here and decoding goes on; only a failed decode ends
    // the file.
    warnOnChecksum(file, opened->probe);
    if (!decodeOrReport(file, record, exitCode)) return exitCode;
    LeadSamples leads;
    if (!readLeads(record, options.reference, leads)) {
        reportFileError(file, "the decoded leads cannot be read");
        return kExitBadRecord;
    }
    // Every row needs a value from each lead, so the shortest lead sets the length: leads of 5000,
    // 5000 and 4990 samples give 4990 rows.
    std::size_t rows = leads[0].size();
    for (const auto& lead : leads) rows = std::min(rows, lead.size());
    std::string error;
    // Depends on this record's length, so it cannot be settled once for all files: the same --from
    // may suit one record and lie past the end of another. The fault is in the options, hence the
    // usage code.
    const auto span = selectRows(options.from, options.to, rows, error);
    if (!span) {
        reportFileError(file, error);
        return kExitUsage;
    }
    const std::string csv = leadsCsv(leads, options.reference, options.raw, columns, *span, options.unitsRow);
    if (!writeWholeFile(output, {reinterpret_cast<const unsigned char*>(csv.data()), csv.size()}, error,
                        options.force)) {
        reportOutputError(output, error);
        return kExitFileError;
    }
    return kExitOk;
}

}  // namespace

// Options that concern the whole run, the leads and the output paths, are settled first, so a
// mistake in them stops the command before any CSV exists.
int runDecode(const DecodeOptions& options) {
    std::string error;
    const auto columns = selectLeads(options.leads, error);
    if (!columns) {
        reportError("--leads: " + error);
        return kExitUsage;
    }
    int failure = kExitOk;
    const auto outputs = outputsFor(options, failure);
    if (!outputs) return failure;
    int exitCode = kExitOk;
    // outputs has one path per file in the same order, so one index serves both. A failed file
    // does not stop those after it; the worst code is kept.
    for (std::size_t i = 0; i < options.files.size(); ++i)
        exitCode = worseExit(exitCode, decodeOne(options.files[i], (*outputs)[i], options, *columns));
    return exitCode;
}

}  // namespace ecgcli
