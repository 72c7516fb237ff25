/*
 * Reads a signal from a file or standard input, then prepares, encodes and writes it as record
 * bytes in memory. readSignalFile picks a reader and fills a SignalInput, which encodeSignal takes
 * through the input rules, the encoder and writeWholeRecord. Failures come back as a fault with a
 * phrase, except running out of memory in the encoder, which is thrown.
 */
#include "host/record_encoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "writer/error_limit.h"
#include "writer/input/aecg_signal.h"
#include "writer/input/csv_signal.h"
#include "writer/input/dicom_signal.h"
#include "writer/input/wfdb_signal.h"
#include "writer/record_writer.h"

namespace ecgplug::host {

namespace {

// A 12-lead CSV of 5000 rows is about half a megabyte; anything far larger is
// not one.
constexpr long kLargestCsv = 64L * 1024 * 1024;
// DICOM and aECG files carry longer recordings, and XML spends bytes freely.
constexpr long kLargestInput = 256L * 1024 * 1024;

std::optional<std::string> readInputBytes(const std::string& path, std::string& error, Fault& fault) {
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = errno == ENOENT ? "no such file" : std::strerror(errno);
        fault = Fault::file;
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, got);
        // Standard input has no size to ask for beforehand, so the limit is tested as the bytes
        // arrive. At most one chunk beyond the limit is held before the loop stops.
        if (text.size() > static_cast<std::size_t>(kLargestInput)) break;
    }
    const bool failed = std::ferror(file) != 0;
    // Standard input was not opened here and stays open.
    if (file != stdin) std::fclose(file);
    // A read error is a file fault and wins over the size; an oversized input could be read, so it
    // is a record fault.
    if (failed || text.size() > static_cast<std::size_t>(kLargestInput)) {
        error = failed ? "cannot read the file" : "too large for an ECG";
        fault = failed ? Fault::file : Fault::record;
        return std::nullopt;
    }
    return text;
}

// The record's bytes, or nothing with `problem`.
std::vector<std::uint8_t> writeWholeRecord(const writer::EncodedWaveforms& encoded, bool extended,
                                           std::string& problem) {
    auto section = std::make_unique<writer::WaveSection>();
    *section = {};
    writer::useEncodedWaveforms(encoded, *section);
    auto contents = std::make_unique<writer::RecordContents>();
    *contents = {};
    contents->layout = extended ? RecordLayout::Extended : RecordLayout::Compact;
    // The contents only point at the section, so the section has to live until the second
    // writeRecord call is done.
    contents->section = section.get();
    // The first call has no buffer and is made for the length alone, so BufferTooSmall is the
    // expected answer here and not a failure. The second call writes into a buffer of that length,
    // and there the same answer is an error.
    const writer::WriteResult size = writer::writeRecord(*contents, nullptr, 0);
    if (size.error != writer::WriterError::None && size.error != writer::WriterError::BufferTooSmall) {
        problem = std::string("cannot make the record: ") + writer::describeError(size.error);
        return {};
    }
    std::vector<std::uint8_t> record(static_cast<std::size_t>(size.length));
    const writer::WriteResult written = writer::writeRecord(*contents, record.data(), size.length);
    if (written.error != writer::WriterError::None) {
        problem = std::string("cannot make the record: ") + writer::describeError(written.error);
        return {};
    }
    record.resize(static_cast<std::size_t>(written.length));
    return record;
}

}  // namespace

const char* storedLeadName(int lead) {
    return lead >= 0 && lead < kStoredLeadCount ? writer::kStoredLeadNames[lead] : "";
}

bool unitsFromText(const std::string& text, SignalUnits& units) {
    return writer::signalUnitsFromText(text, units);
}

bool isWfdbInput(const std::string& path) { return writer::isWfdbPath(path); }

std::vector<std::string> signalInputFiles(const std::string& path) {
    if (!writer::isWfdbPath(path)) return {path};
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    // Each name is the given path with its extension swapped: run/a.dat gives run/a.hea, run/a.dat
    // and run/a.mat. The files are not looked for, so some of the names may not exist.
    for (const char* extension : {".hea", ".dat", ".mat"})
        files.push_back(fs::path(path).replace_extension(extension).string());
    return files;
}

bool readSignalFile(const std::string& path, SignalInput& input, std::string& error, Fault& fault) {
    input.sourceName = path == "-" ? "standard input" : path;
    // A WFDB record is chosen by its path and spread over several files, so its reader gets the
    // path. The other formats are told apart by bytes already read.
    if (writer::isWfdbPath(path)) {
        if (writer::readWfdbRecord(path, input, error)) return true;
        fault = Fault::record;
        return false;
    }
    const auto bytes = readInputBytes(path, error, fault);
    if (!bytes) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    // The content says what the file is: a DICOM preamble, XML, or else a table.
    bool read = false;
    if (writer::looksLikeDicom(data, bytes->size())) {
        read = writer::readDicomWaveform(data, bytes->size(), input, error);
    } else if (writer::looksLikeXml(data, bytes->size())) {
        // CSV is the last resort because it has no mark of its own to test for. Its smaller limit
        // can only be applied once DICOM and XML are ruled out: a 100 MiB XML file goes to its
        // reader, a 100 MiB table is refused.
        read = writer::readAecgWaveform(data, bytes->size(), input, error);
    } else if (bytes->size() > static_cast<std::size_t>(kLargestCsv)) {
        error = "too large for a 10 s 12-lead CSV";
    } else {
        read = writer::readSignalCsv(bytes->data(), bytes->size(), input, error);
    }
    if (read) return true;
    fault = Fault::record;
    return false;
}

EncodedRecord encodeSignal(const SignalInput& input, const EncodeSettings& settings) {
    EncodedRecord result;
    const writer::PreparedSignal prepared = writer::prepareSignal(input);
    // Warnings and clip counts are copied before the refusal test, so a refused signal still
    // reports them.
    result.warnings = prepared.warnings;
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        result.inputClipped[static_cast<std::size_t>(lead)] = prepared.clippedSamples[lead];
    if (!prepared.leads) {
        result.fault = Fault::record;
        result.problem = prepared.refusal;
        result.refusal = prepared.reason;
        return result;
    }

    auto encoded = std::make_unique<writer::EncodedWaveforms>();
    writer::EncoderOptions options{};
    options.quality = settings.quality;
    // Effort 0 is a valid setting, so a separate flag tells it from no setting at all.
    options.effortGiven = settings.effort.has_value();
    options.effort = settings.effort.value_or(0);
    // Zeroed because its quality and worst error are copied into the result even when no maxError
    // is set; both then read 0.
    writer::ErrorLimitResult limited{};
    writer::WriterError error;
    if (settings.maxError) {
        limited = writer::encodeWithinError(*prepared.leads, options, *settings.maxError, *encoded);
        error = limited.error;
    } else {
        error = writer::encodeWaveforms(*prepared.leads, options, *encoded);
    }
    // Out of memory is the caller's to answer, as every other allocation is.
    if (error == writer::WriterError::OutOfMemory) throw std::bad_alloc();
    if (error != writer::WriterError::None) {
        result.fault = Fault::record;
        result.problem = std::string("cannot encode the leads: ") + writer::describeError(error);
        return result;
    }
    // Copied before the test of the limit, so a result that misses it still tells the quality and
    // error reached.
    result.quality = limited.quality;
    result.worstMicrovolts = limited.worstMicrovolts;
    // Missing the limit is not a WriterError: the encoder can succeed and still leave `met` false,
    // so this needs its own test.
    if (settings.maxError && !limited.met) {
        char text[160];
        std::snprintf(text, sizeof text, "no record keeps within %g uV: at quality 100 a sample is %.1f uV off",
                      *settings.maxError, limited.worstMicrovolts);
        result.fault = Fault::record;
        result.problem = text;
        return result;
    }
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        result.codeClipped[static_cast<std::size_t>(lead)] = encoded->clippedSamples[lead];
    result.beatCount = encoded->beatCount;
    result.dominantBeats = encoded->dominantBeats;
    result.bytes = writeWholeRecord(*encoded, settings.extendedLayout, result.problem);
    // The signal was accepted and encoded by now, so a failure to lay out the record is not blamed
    // on the input. Empty bytes are the only sign of it, with the phrase already in `problem`.
    if (result.bytes.empty()) result.fault = Fault::internal;
    return result;
}

}  // namespace ecgplug::host
