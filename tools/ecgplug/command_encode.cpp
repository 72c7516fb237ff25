// ecgplug encode IN -o OUT.rec: a record from a 12-lead CSV (or standard input)
// or WFDB record, checked and brought to 10 s at 500 Hz in microvolts by
// prepareSignal, made by the record writer and then edited through the write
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
#include "record_report.h"
#include "host_names.h"
#include "writer/input/csv_signal.h"
#include "writer/input/signal_input.h"
#include "writer/input/wfdb_signal.h"
#include "writer/error_limit.h"
#include "writer/record_writer.h"
#include "writer/wave_encoder.h"

namespace ecgcli {

namespace {

namespace writer = ecgplug::writer;

// A 12-lead CSV of 5000 rows is about half a megabyte; anything far larger is
// not one.
constexpr long kLargestCsv = 64L * 1024 * 1024;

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

std::optional<std::string> readCsv(const std::string& path, int& exitCode) {
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reportFileError(path, errno == ENOENT ? "no such file" : std::strerror(errno));
        exitCode = kExitFileError;
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, got);
        if (text.size() > static_cast<std::size_t>(kLargestCsv)) break;
    }
    const bool failed = std::ferror(file) != 0;
    if (file != stdin) std::fclose(file);
    if (failed || text.size() > static_cast<std::size_t>(kLargestCsv)) {
        reportFileError(path, failed ? "cannot read the file" : "too large for a 10 s 12-lead CSV");
        exitCode = failed ? kExitFileError : kExitBadRecord;
        return std::nullopt;
    }
    return text;
}

void reportClipping(const std::string& path, const writer::EncodedWaveforms& encoded) {
    for (int lead = 0; lead < writer::kStoredLeadCount; ++lead) {
        if (encoded.clippedSamples[lead] == 0) continue;
        reportFileError(path, "warning: " + std::to_string(encoded.clippedSamples[lead]) + " samples of lead " +
                                  writer::kStoredLeadNames[lead] + " lie beyond what a record holds and were clipped");
    }
}

// The files the input is read from: a WFDB record's header and signal files.
std::vector<std::string> inputFiles(const std::string& input) {
    if (!writer::isWfdbPath(input)) return {input};
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const char* extension : {".hea", ".dat", ".mat"})
        files.push_back(fs::path(input).replace_extension(extension).string());
    return files;
}

// The input read into what prepareSignal takes; nothing after a reported failure.
std::optional<writer::SignalInput> readInput(const EncodeOptions& options, int& exitCode) {
    writer::SignalInput input;
    input.sourceName = options.input == "-" ? "standard input" : options.input;
    std::string error;
    if (writer::isWfdbPath(options.input)) {
        if (!writer::readWfdbRecord(options.input, input, error)) {
            reportFileError(options.input, error);
            exitCode = kExitBadRecord;
            return std::nullopt;
        }
    } else {
        const auto csv = readCsv(options.input, exitCode);
        if (!csv) return std::nullopt;
        if (!writer::readSignalCsv(csv->data(), csv->size(), input, error)) {
            reportFileError(input.sourceName, error);
            exitCode = kExitBadRecord;
            return std::nullopt;
        }
    }
    if (options.fs) input.samplesPerSecond = *options.fs;
    if (!options.units.empty()) writer::signalUnitsFromText(options.units, input.units);
    input.startSeconds = options.start;
    return input;
}

// The record's bytes, or nothing after a reported failure.
std::optional<std::vector<std::uint8_t>> buildRecord(const writer::EncodedWaveforms& encoded, Layout layout) {
    auto section = std::make_unique<writer::WaveSection>();
    *section = {};
    writer::useEncodedWaveforms(encoded, *section);
    writer::RecordContents contents{};
    contents.layout = layout == Layout::Extended ? ecgplug::RecordLayout::Extended : ecgplug::RecordLayout::Compact;
    contents.section = section.get();
    const writer::WriteResult size = writer::writeRecord(contents, nullptr, 0);
    std::vector<std::uint8_t> record(size.length > 0 ? static_cast<std::size_t>(size.length) : 0);
    const writer::WriteResult written =
        size.error != writer::WriterError::None && size.error != writer::WriterError::BufferTooSmall
            ? size
            : writer::writeRecord(contents, record.data(), size.length);
    if (written.error != writer::WriterError::None) {
        reportError(std::string("cannot make the record: ") + writer::describeError(written.error));
        return std::nullopt;
    }
    return record;
}

}  // namespace

int runEncode(const EncodeOptions& options) {
    const Layout layout = options.layout == "extended" ? Layout::Extended : Layout::Compact;
    std::vector<PlannedEdit> edits;
    if (!planEdits(options, layout, edits)) return kExitUsage;

    for (const std::string& input : inputFiles(options.input)) {
        const bool sameName = options.output == input && input != "-";  // "-" in, "-" out: two streams
        if (!sameName && !sameFile(options.output, input)) continue;
        reportFileError(options.output, "is an input of this command (" + input + "); not written");
        return kExitUsage;
    }

    int exitCode = kExitOk;
    const auto input = readInput(options, exitCode);
    if (!input) return exitCode;
    const writer::PreparedSignal prepared = writer::prepareSignal(*input);
    for (const std::string& warning : prepared.warnings) reportError(warning);
    if (!prepared.leads) {
        std::string hint;
        if (prepared.reason == writer::SignalRefusal::TooShort && !options.fs) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%g", input->samplesPerSecond);
            hint = std::string(" (give --fs if the rate is not ") + rate + " Hz)";
        }
        if (prepared.reason == writer::SignalRefusal::LooksLikeMillivolts) hint = " (--units mV or --units uV)";
        reportError(prepared.refusal + hint);
        return kExitBadRecord;
    }

    auto encoded = std::make_unique<writer::EncodedWaveforms>();
    writer::EncoderOptions encoderOptions{};
    encoderOptions.quality = options.quality;
    writer::ErrorLimitResult limited{};
    writer::WriterError error;
    if (options.maxError) {
        limited = writer::encodeWithinError(*prepared.leads, encoderOptions, *options.maxError, *encoded);
        error = limited.error;
    } else {
        error = writer::encodeWaveforms(*prepared.leads, encoderOptions, *encoded);
    }
    if (error != writer::WriterError::None) {
        reportFileError(options.input, std::string("cannot encode the leads: ") + writer::describeError(error));
        return kExitBadRecord;
    }
    if (options.maxError && !limited.met) {
        char text[160];
        std::snprintf(text, sizeof text, "no record keeps within %g uV: at quality 100 a sample is %.1f uV off",
                      *options.maxError, limited.worstMicrovolts);
        reportFileError(options.input, text);
        return kExitBadRecord;
    }
    reportClipping(options.input, *encoded);
    const auto bytes = buildRecord(*encoded, layout);
    if (!bytes) return kExitInternal;

    HostRecord record;
    placeRecord(record, *bytes);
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
                layoutName(layout), saved.size(), encoded->beatCount, encoded->dominantBeats);
    if (options.maxError)
        std::fprintf(options.output == "-" ? stderr : stdout, "%s: quality %d, worst decoded error %.1f uV\n",
                     options.output.c_str(), limited.quality, limited.worstMicrovolts);
    return kExitOk;
}

}  // namespace ecgcli
