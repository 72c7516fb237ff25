// ecgplug encode IN.csv -o OUT.rec: a record from a 12-lead microvolt CSV, made
// by the record writer and then edited through the write catalogue as `set`
// does.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command_encode.h"
#include "console.h"
#include "exit_codes.h"
#include "item_values.h"
#include "pending_file.h"
#include "record_edit.h"
#include "writer/ecg_csv.h"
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
        int ignored = 0;
        const ItemDescription* item = writableItem(set.substr(0, equals), layout, error, ignored);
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
    std::FILE* file = std::fopen(path.c_str(), "rb");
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
    std::fclose(file);
    if (failed || text.size() > static_cast<std::size_t>(kLargestCsv)) {
        reportFileError(path, failed ? "cannot read the file" : "too large for a 10 s 12-lead CSV");
        exitCode = failed ? kExitFileError : kExitBadRecord;
        return std::nullopt;
    }
    return text;
}

void reportClipping(const std::string& path, const writer::EncodedWaveforms& encoded) {
    static const char* const kStoredNames[writer::kStoredLeadCount] = {"I",  "II", "V1", "V2",
                                                                       "V3", "V4", "V5", "V6"};
    for (int lead = 0; lead < writer::kStoredLeadCount; ++lead) {
        if (encoded.clippedSamples[lead] == 0) continue;
        reportFileError(path, "warning: " + std::to_string(encoded.clippedSamples[lead]) + " samples of lead " +
                                  kStoredNames[lead] + " lie beyond what a record holds and were clipped");
    }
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

    int exitCode = kExitOk;
    const auto csv = readCsv(options.input, exitCode);
    if (!csv) return exitCode;
    auto leads = std::make_unique<writer::StoredLeads>();
    const writer::CsvResult parsed = writer::parseEcgCsv(csv->data(), csv->size(), *leads);
    if (parsed.error != writer::WriterError::None) {
        std::string where = parsed.line > 0 ? "line " + std::to_string(parsed.line) + ": " : "";
        reportFileError(options.input, where + "not a 12-lead microvolt CSV (a header naming I, II and V1 to V6, "
                                               "then 5000 rows of numbers; read " +
                                           std::to_string(parsed.rows) + " rows)");
        return kExitBadRecord;
    }

    auto encoded = std::make_unique<writer::EncodedWaveforms>();
    writer::EncoderOptions encoderOptions{};
    encoderOptions.quality = options.quality;
    const writer::WriterError error = writer::encodeWaveforms(*leads, encoderOptions, *encoded);
    if (error != writer::WriterError::None) {
        reportFileError(options.input, std::string("cannot encode the leads: ") + writer::describeError(error));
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
        if (!applyEdit(record, *edit.item, edit.value, problem, exitCode)) {
            reportError("--set: " + problem);
            return exitCode;
        }
    }
    if (!updateChecksum(record)) {
        reportError("the library could not update the checksum");
        return kExitBadRecord;
    }
    const std::vector<std::uint8_t> saved = recordToSave(record);
    std::string problem;
    if (!writeWholeFile(options.output, saved, problem)) {
        reportFileError(options.output, problem);
        return kExitFileError;
    }
    std::printf("%s: %s record, %zu bytes, %d beats (%d with the reference beat)\n", options.output.c_str(),
                layoutName(layout), saved.size(), encoded->beatCount, encoded->dominantBeats);
    return kExitOk;
}

}  // namespace ecgcli
