// ecgplug encode IN -o OUT.rec: a record from a 12-lead CSV (or standard input),
// WFDB record, DICOM waveform or HL7 aECG file, checked and brought to 10 s at
// 500 Hz in microvolts by the encoder's input rules, made by the record writer,
// the source's facts written into its fields, and then edited through the write
// catalogue as `set` does. Many inputs, a folder, or an existing folder as the
// output make a batch (command_encode_batch.cpp).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command_encode.h"
#include "command_deid.h"
#include "console.h"
#include "exit_codes.h"
#include "host/deid_audit.h"
#include "host/encode_jobs.h"
#include "host/item_values.h"
#include "host/pending_file.h"
#include "host/record_edit.h"
#include "record_report.h"
#include "host_names.h"

namespace ecgcli {

namespace {

namespace fs = std::filesystem;

// Every --set checked before the encoding starts.
bool planEdits(const EncodeOptions& options, Layout layout, std::vector<FieldEdit>& edits) {
    // Edits are appended in command-line order, and an item named twice is appended twice. The
    // first bad --set ends the run with its own message before any signal is read.
    for (const std::string& set : options.sets) {
        // Only the first '=' splits, so the value may hold others: "name=a=b" gives the item
        // "name" and the value "a=b". An empty value after the '=' goes on to the item's own
        // check.
        const auto equals = set.find('=');
        if (equals == std::string::npos) {
            reportError("--set " + set + ": expected ITEM=VALUE");
            return false;
        }
        std::string error;
        // The layout takes part in the lookup, so the same name may be refused for one layout and
        // taken for the other.
        const ItemDescription* item = writableItem(set.substr(0, equals), layout, error);
        // When the lookup failed, the conversion is skipped and `error` still holds the lookup's
        // reason. Either failure therefore ends in the one report below.
        const auto value = item == nullptr ? std::nullopt : writeBytesFromText(*item, set.substr(equals + 1), error);
        if (!value) {
            reportError("--set " + set + ": " + error);
            return false;
        }
        // The edit keeps the pointer to the item's description, not a copy, so the descriptions
        // must outlive the request.
        edits.push_back({item, *value});
    }
    return true;
}

// The error_code form of is_directory answers false for a path that does not exist instead of
// throwing. One plain file with an output that is not there yet is therefore a single record,
// while the same command with an existing folder as -o is a batch.
bool isBatch(const EncodeOptions& options) {
    std::error_code error;
    if (options.inputs.size() > 1 || fs::is_directory(options.output, error)) return true;
    for (const std::string& input : options.inputs)
        if (fs::is_directory(input, error)) return true;
    return false;
}

int encodeToFile(const EncodeOptions& options, const EncodeRequest& request) {
    const std::string& path = options.inputs.front();
    // One named input can stand for several files, as a WFDB header with its signal file does; the
    // output must be none of them.
    for (const std::string& input : signalInputFiles(path)) {
        const bool sameName = options.output == input && input != "-";  // "-" in, "-" out: two streams
        if (!sameName && !sameFile(options.output, input)) continue;
        reportFileError(options.output, "is an input of this command (" + input + "); not written");
        return kExitUsage;
    }
    HostRecord record;
    const EncodedFile encoded = encodeFile(path, request, record);
    for (const std::string& warning : encoded.warnings) reportError(warning);
    // Empty bytes are the sign of failure. The warnings were printed just before, so they are seen
    // even when no record comes out.
    if (encoded.bytes.empty()) {
        reportError(encoded.problem);
        return encoded.fault == Fault::internal ? kExitInternal : exitCodeFor(encoded.fault);
    }
    std::string problem;
    if (!writeWholeFile(options.output, encoded.bytes, problem, options.force)) {
        reportOutputError(options.output, problem);
        return kExitFileError;
    }
    // The audit line is added only once the record is in place, so the log does not name a record
    // whose write failed. A log that cannot be appended to makes the exit code a file error, with
    // the record already written.
    if (request.deid != nullptr) {
        const std::string log = encodeDeidLog(options, false);
        std::string logError;
        if (!appendAuditLines(log, {encodeAuditEntry(path, options.output, request, encoded)}, logError)) {
            reportFileError(log, logError);
            return kExitFileError;
        }
    }
    // With -o - the record's bytes own standard output, so the summary goes to standard error to
    // keep the two apart.
    std::FILE* out = options.output == "-" ? stderr : stdout;
    const Layout layout = request.settings.extendedLayout ? Layout::Extended : Layout::Compact;
    std::fprintf(out, "%s: %s record, %zu bytes, %d beats (%d with the reference beat)\n", options.output.c_str(),
                 layoutName(layout), encoded.bytes.size(), encoded.beatCount, encoded.dominantBeats);
    if (options.maxError)
        std::fprintf(out, "%s: quality %d, worst decoded error %.1f uV\n", options.output.c_str(), encoded.quality,
                     encoded.worstMicrovolts);
    return kExitOk;
}

}  // namespace

// For a batch with output "out" this gives out/deid-log.jsonl. For a single record a/ecg.rec it
// gives a/deid-log.jsonl, and for a bare ecg.rec the parent path is empty, so the log lands in the
// current folder.
std::string encodeDeidLog(const EncodeOptions& options, bool batch) {
    if (!options.deidLog.empty()) return options.deidLog;
    const std::filesystem::path folder = batch ? std::filesystem::path(options.output)
                                               : std::filesystem::path(options.output).parent_path();
    return (folder / "deid-log.jsonl").string();
}

int runEncode(const EncodeOptions& options) {
    // Every text but exactly "extended" means compact, so the spelling must have been settled by
    // the command line before this point.
    const Layout layout = options.layout == "extended" ? Layout::Extended : Layout::Compact;
    EncodeRequest request;
    if (!planEdits(options, layout, request.edits)) return kExitUsage;
    request.samplesPerSecond = options.fs;
    SignalUnits units;
    if (!options.units.empty() && unitsFromText(options.units, units)) request.units = units;
    request.startSeconds = options.start;
    request.settings.quality = options.quality;
    request.settings.effort = options.effort;
    request.settings.maxError = options.maxError;
    request.settings.extendedLayout = layout == Layout::Extended;
    // Declared outside the block because request.deid points at it: it must live until the
    // encoding returns.
    std::optional<DeidSettings> deid;
    if (options.deidKey) {
        int refused = kExitOk;
        deid = deidSettingsFrom(*options.deidKey, options.deidKeep, refused);
        if (!deid) return refused;
        request.deid = &*deid;
        // The default log sits beside the record, and standard output has no folder to put it in,
        // so the log must be named.
        if (!isBatch(options) && options.output == "-" && options.deidLog.empty()) {
            reportError("--deid with -o -: give the audit log's file with --deid-log");
            return kExitUsage;
        }
    }
    if (isBatch(options)) {
        if (options.output == "-") {
            reportError("many records cannot go to standard output: give a folder with -o");
            return kExitUsage;
        }
        return runEncodeBatch(options, request);
    }
    return encodeToFile(options, request);
}

}  // namespace ecgcli
