// ecgplug encode IN -o OUT.rec: a record from a 12-lead CSV (or standard input)
// or WFDB record, checked and brought to 10 s at 500 Hz in microvolts by
// the encoder's input rules, made by the record writer and then edited through the write
// catalogue as `set` does.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command_encode.h"
#include "console.h"
#include "exit_codes.h"
#include "host/item_values.h"
#include "host/pending_file.h"
#include "host/record_edit.h"
#include "host/record_encoding.h"
#include "record_report.h"
#include "host_names.h"

namespace ecgcli {

namespace {

struct PlannedEdit {
    const ItemDescription* item;
    std::vector<std::uint8_t> value;
};

// Every --set checked before the encoding starts.
bool planEdits(const EncodeOptions& options, Layout layout, std::vector<PlannedEdit>& edits) {
    for (const std::string& set : options.sets) {
        const auto equals = set.find('=');
        if (equals == std::string::npos) {
            reportError("--set " + set + ": expected ITEM=VALUE");
            return false;
        }
        std::string error;
        const ItemDescription* item = writableItem(set.substr(0, equals), layout, error);
        const auto value = item == nullptr ? std::nullopt : writeBytesFromText(*item, set.substr(equals + 1), error);
        if (!value) {
            reportError("--set " + set + ": " + error);
            return false;
        }
        edits.push_back({item, *value});
    }
    return true;
}

void reportClipping(const std::string& path, const EncodedRecord& encoded) {
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const int clipped = encoded.codeClipped[static_cast<std::size_t>(lead)];
        if (clipped == 0) continue;
        reportFileError(path, "warning: " + std::to_string(clipped) + " samples of lead " + storedLeadName(lead) +
                                  " lie beyond what a record holds and were clipped");
    }
}

// The input read into what the encoder's input rules take; nothing after a
// reported failure.
std::optional<SignalInput> readInput(const EncodeOptions& options, int& exitCode) {
    SignalInput input;
    std::string error;
    Fault fault = Fault::none;
    if (!readSignalFile(options.input, input, error, fault)) {
        reportFileError(input.sourceName, error);
        exitCode = exitCodeFor(fault);
        return std::nullopt;
    }
    if (options.fs) input.samplesPerSecond = *options.fs;
    if (!options.units.empty()) unitsFromText(options.units, input.units);
    input.startSeconds = options.start;
    return input;
}

}  // namespace

int runEncode(const EncodeOptions& options) {
    const Layout layout = options.layout == "extended" ? Layout::Extended : Layout::Compact;
    std::vector<PlannedEdit> edits;
    if (!planEdits(options, layout, edits)) return kExitUsage;

    for (const std::string& input : signalInputFiles(options.input)) {
        const bool sameName = options.output == input && input != "-";  // "-" in, "-" out: two streams
        if (!sameName && !sameFile(options.output, input)) continue;
        reportFileError(options.output, "is an input of this command (" + input + "); not written");
        return kExitUsage;
    }

    int exitCode = kExitOk;
    const auto input = readInput(options, exitCode);
    if (!input) return exitCode;
    EncodeSettings settings;
    settings.quality = options.quality;
    settings.effort = options.effort;
    settings.maxError = options.maxError;
    settings.extendedLayout = layout == Layout::Extended;
    const EncodedRecord encoded = encodeSignal(*input, settings);
    for (const std::string& warning : encoded.warnings) reportError(warning);
    if (encoded.refusal != SignalRefusal::None) {
        std::string hint;
        if (encoded.refusal == SignalRefusal::TooShort && !options.fs) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%g", input->samplesPerSecond);
            hint = std::string(" (give --fs if the rate is not ") + rate + " Hz)";
        }
        if (encoded.refusal == SignalRefusal::LooksLikeMillivolts) hint = " (--units mV or --units uV)";
        reportError(encoded.problem + hint);
        return kExitBadRecord;
    }
    if (encoded.fault == Fault::internal) {
        reportError(encoded.problem);
        return kExitInternal;
    }
    if (encoded.fault != Fault::none) {
        reportFileError(options.input, encoded.problem);
        return exitCodeFor(encoded.fault);
    }
    reportClipping(options.input, encoded);

    HostRecord record;
    placeRecord(record, encoded.bytes);
    if (!isValidRecord(record) || !decodeWaveforms(record)) {
        reportError("internal error: the encoded record does not decode");
        return kExitInternal;
    }
    for (const PlannedEdit& edit : edits) {
        std::string problem;
        if (!applyEdit(record, *edit.item, edit.value, problem)) {
            reportError("--set: " + problem);
            return kExitBadRecord;
        }
    }
    if (!updateChecksum(record)) {
        reportError("the library could not update the checksum");
        return kExitBadRecord;
    }
    const std::vector<std::uint8_t> saved = recordToSave(record);
    std::string problem;
    if (!writeWholeFile(options.output, saved, problem, options.force)) {
        reportFileError(options.output == "-" ? std::string("standard output") : options.output, problem);
        return kExitFileError;
    }
    std::fprintf(options.output == "-" ? stderr : stdout, "%s: %s record, %zu bytes, %d beats (%d with the reference beat)\n", options.output.c_str(),
                layoutName(layout), saved.size(), encoded.beatCount, encoded.dominantBeats);
    if (options.maxError)
        std::fprintf(options.output == "-" ? stderr : stdout, "%s: quality %d, worst decoded error %.1f uV\n",
                     options.output.c_str(), encoded.quality, encoded.worstMicrovolts);
    return kExitOk;
}

}  // namespace ecgcli
