/*
 * Makes records out of signal files. encodeFile builds one record in the caller's HostRecord, and
 * encodeOne wraps that with the up-to-date test, the save and the time stamp, for jobs planned by
 * listEncodeJobs. Failures travel as an EncodedFile without bytes, which becomes a Failed outcome.
 * The order inside a record matters: the source's fields, the caller's edits, de-identification,
 * the checksum, and only then the bytes to save.
 */
#include "host/encode_jobs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <system_error>

#include "host/content_hash.h"
#include "host/convert_output.h"
#include "host/deid_audit.h"
#include "host/pending_file.h"
#include "host/record_edit.h"
#include "host/record_file.h"

namespace ecgplug::host {

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// What a refusal wants changed, when the tool's options can change it.
std::string refusalHint(SignalRefusal refusal, double rate, bool rateGiven) {
    // The same samples last longer at a lower rate: 1000 of them are 2 s at 500 Hz but 10 s at 100
    // Hz. So a wrong rate can make a signal look too short, unless the caller has already set it.
    if (refusal == SignalRefusal::TooShort && !rateGiven) {
        char text[64];
        std::snprintf(text, sizeof text, " (give --fs if the rate is not %g Hz)", rate);
        return text;
    }
    if (refusal == SignalRefusal::LooksLikeMillivolts) return " (--units mV or --units uV)";
    return "";
}

// Leaves `bytes` empty, which is how encodeJob recognises a failure.
EncodedFile failed(Fault fault, std::string problem) {
    EncodedFile result;
    result.fault = fault;
    result.problem = std::move(problem);
    return result;
}

// Clipping does not fail the encode; each lead that lost samples gets one warning line. The
// leading "source: " is what encodeJob strips again for its report.
void addClipping(const std::string& source, const EncodedRecord& encoded, std::vector<std::string>& warnings) {
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const int clipped = encoded.codeClipped[static_cast<std::size_t>(lead)];
        if (clipped != 0)
            warnings.push_back(source + ": warning: " + std::to_string(clipped) + " samples of lead " +
                               storedLeadName(lead) + " lie beyond what a record holds and were clipped");
    }
}

// The time of the newest of an input's files (a WFDB record is a header and
// its signal file); nothing when none can be read.
std::optional<fs::file_time_type> newestInputTime(const std::string& input) {
    // Taking the newest time means that a change to either the header or the signal file of a WFDB
    // record gives a new time, and so a new record.
    std::optional<fs::file_time_type> newest;
    for (const std::string& file : signalInputFiles(input)) {
        std::error_code missing;
        const auto time = fs::last_write_time(file, missing);
        if (missing) continue;  // a WFDB record has a .dat or a .mat, not both
        if (!newest || time > *newest) newest = time;
    }
    return newest;
}

// A record carries the time of the newest input file it was made from, as
// convert's outputs do: another time, older or newer, is another version.
bool recordUpToDate(const std::optional<fs::file_time_type>& inputTime, const fs::path& output) {
    // The exact comparison works because encodeJob stamps each output with its input's time.
    // symlink_status does not follow links, so an output that is a link never counts as up to
    // date, nor does one whose input has no readable time.
    std::error_code error;
    if (!inputTime || !fs::is_regular_file(fs::symlink_status(output, error))) return false;
    const auto outputTime = fs::last_write_time(output, error);
    return !error && outputTime == *inputTime;
}

// Archives ship a CSV of each WFDB record beside it: in a folder walked, the
// record (with its rate and its header's facts) is encoded, not its copy.
void dropCsvCopies(std::vector<ConvertJob>& jobs) {
    // Two passes, because a CSV may be listed before its .hea. The key is folder and stem: x.hea
    // and x.csv bound for one folder would both become x.rec and clash, while an x.csv bound for
    // another folder stays.
    std::set<std::pair<fs::path, std::string>> records;
    for (const ConvertJob& job : jobs)
        if (lowerCase(fs::path(job.input).extension().string()) == ".hea") records.emplace(job.folder, job.stem);
    std::erase_if(jobs, [&records](const ConvertJob& job) {
        return lowerCase(fs::path(job.input).extension().string()) == ".csv" && records.count({job.folder, job.stem}) != 0;
    });
}

}  // namespace

// Every early return leaves `bytes` empty, since they are filled only after the last step has
// succeeded. `record` is then left at whatever stage was reached, so its content is of use only
// after a success.
EncodedFile encodeFile(const std::string& path, const EncodeRequest& request, HostRecord& record) {
    SignalInput input;
    std::string error;
    Fault fault = Fault::none;
    if (!readSignalFile(path, input, error, fault)) return failed(fault, input.sourceName + ": " + error);
    // The caller's rate and units must replace the file's before encodeSignal, which works from
    // `input`.
    if (request.samplesPerSecond) input.samplesPerSecond = *request.samplesPerSecond;
    if (request.units) input.units = *request.units;
    input.startSeconds = request.startSeconds;

    const EncodedRecord encoded = encodeSignal(input, request.settings);
    EncodedFile result;
    result.warnings = encoded.warnings;
    if (encoded.refusal != SignalRefusal::None) {
        result.fault = Fault::record;
        result.problem = encoded.problem + refusalHint(encoded.refusal, input.samplesPerSecond, request.samplesPerSecond.has_value());
        return result;
    }
    if (encoded.fault != Fault::none) {
        result.fault = encoded.fault;
        result.problem = encoded.fault == Fault::internal ? encoded.problem : input.sourceName + ": " + encoded.problem;
        return result;
    }
    addClipping(input.sourceName, encoded, result.warnings);

    placeRecord(record, encoded.bytes);
    // Checked before any field is edited, so that a failure here can only be the encoder's own and
    // is reported as internal, not blamed on the input or an edit.
    if (!isValidRecord(record) || !decodeWaveforms(record)) {
        result.fault = Fault::internal;
        result.problem = "internal error: the encoded record does not decode";
        return result;
    }
    const Layout layout = request.settings.extendedLayout ? Layout::Extended : Layout::Compact;
    std::vector<FieldEdit> edits = sourceFieldEdits(input.fields, layout, input.sourceName, result.warnings);
    // Edits are applied in list order, so where the caller and the source both set an item, the
    // caller's value is written last.
    edits.insert(edits.end(), request.edits.begin(), request.edits.end());
    for (const FieldEdit& edit : edits) {
        // One edit that does not fit fails the whole file; no record is saved with part of its
        // fields. `edit.item` must not be null.
        if (!applyEdit(record, *edit.item, edit.value, error)) {
            result.fault = Fault::record;
            result.problem = input.sourceName + ": " + std::string(edit.item->name) + ": " + error;
            return result;
        }
    }
    // Runs after the last edit, so that values from the source and from the caller are both
    // covered, and before the checksum, because it changes the record's bytes. A failure returns
    // without bytes, so nothing can be saved.
    if (request.deid != nullptr) {
        result.deid = deidentifyRecord(record, layout, *request.deid);
        if (!result.deid.done) {
            result.fault = result.deid.fault;
            result.problem = input.sourceName + ": cannot be de-identified: " + result.deid.problem;
            return result;
        }
    }
    // Must stay the last change to the record: an edit after it would leave the checksum stale.
    if (!updateChecksum(record)) {
        result.fault = Fault::record;
        result.problem = input.sourceName + ": the library could not update the checksum";
        return result;
    }
    result.bytes = recordToSave(record);
    result.beatCount = encoded.beatCount;
    result.dominantBeats = encoded.dominantBeats;
    result.quality = encoded.quality;
    result.worstMicrovolts = encoded.worstMicrovolts;
    return result;
}

// `request.deid` must not be null; encodeJob tests it before calling.
nlohmann::json encodeAuditEntry(const std::string& input, const std::string& output, const EncodeRequest& request,
                                const EncodedFile& encoded) {
    std::string unread;
    // Neither "-" nor a file that cannot be read stops the entry; its digest is then empty. The
    // file is read anew here, after the encoding.
    const std::string inputSha256 = input == "-" ? "" : sha256OfFile(input, unread).value_or("");
    const Layout layout = request.settings.extendedLayout ? Layout::Extended : Layout::Compact;
    return auditEntry("encode", input, inputSha256, {output}, layout, *request.deid, encoded.deid);
}

// Both the clash test and encodeJob take the name from here, so the path that was checked is the
// path written.
std::string encodedName(const std::string& stem) { return stem + ".rec"; }

bool isSignalFileName(const fs::path& path) {
    const std::string extension = lowerCase(path.extension().string());
    return extension == ".csv" || extension == ".hea" || extension == ".dcm" || extension == ".xml";
}

std::vector<ConvertJob> listEncodeJobs(const std::vector<std::string>& paths, const std::string& outputFolder,
                                       const fs::path& report) {
    std::vector<ConvertJob> jobs;
    for (const std::string& path : paths) {
        // Each path is listed separately so that CSV copies are dropped only from walked folders;
        // a CSV named by itself is still encoded.
        std::vector<ConvertJob> found = listConvertJobs({path}, outputFolder, WantedFile(isSignalFileName));
        std::error_code error;
        if (fs::is_directory(path, error)) dropCsvCopies(found);
        jobs.insert(jobs.end(), found.begin(), found.end());
    }
    // Runs on the joined list, since jobs from different paths can meet in one output.
    refuseClashes(jobs, [](const std::string& stem) { return std::vector<std::string>{encodedName(stem)}; }, report);
    return jobs;
}

namespace {

ConvertOutcome encodeJob(const ConvertJob& job, const EncodeRequest& request, bool force, HostRecord& record) {
    if (!job.refusal.empty()) return outcomeOf(ConvertStatus::Failed, job.refusal, Fault::file);
    const fs::path output = job.folder / encodedName(job.stem);
    // Read before the encoding: if the input changes meanwhile, the output carries the older time
    // and the next run makes it again.
    const auto inputTime = newestInputTime(job.input);
    // A de-identified record is made again: one an earlier run wrote may be of another key.
    if (!force && request.deid == nullptr && recordUpToDate(inputTime, output)) return outcomeOf(ConvertStatus::UpToDate, "", Fault::none);
    const EncodedFile encoded = encodeFile(job.input, request, record);
    // Messages name the file already; the report names it in its own column.
    const std::string prefix = job.input + ": ";
    // With input a/x.csv, "a/x.csv: warning: ..." becomes "warning: ..."; a line without that
    // prefix passes unchanged.
    const auto unnamed = [&prefix](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line;
    };
    if (encoded.bytes.empty()) return outcomeOf(ConvertStatus::Failed, unnamed(encoded.problem), encoded.fault);
    std::error_code made;
    // Made only once there is a record to save, so a failed input leaves no empty folder behind.
    fs::create_directories(job.folder, made);
    if (made) return outcomeOf(ConvertStatus::Failed, "cannot make the folder " + job.folder.string() + ": " + made.message(), Fault::file);
    std::string error;
    if (!writeWholeFile(output.string(), std::span(encoded.bytes.data(), encoded.bytes.size()), error, force)) {
        ConvertOutcome failed = outcomeOf(ConvertStatus::Failed, output.string() + ": " + error, Fault::file);
        // Every later record would meet a full disk or quota too.
        failed.stopsRun = errno == ENOSPC || errno == EDQUOT;
        return failed;
    }
    // A failed stamp is ignored because the record itself is saved; at worst the times differ and
    // the next run encodes it again.
    if (inputTime) {
        std::error_code unstamped;
        fs::last_write_time(output, *inputTime, unstamped);
    }
    std::string warnings;
    for (const std::string& warning : encoded.warnings) warnings += (warnings.empty() ? "" : "; ") + unnamed(warning);
    ConvertOutcome converted = outcomeOf(ConvertStatus::Converted, warnings, Fault::none);
    // Reached only after the write succeeded, so the audit lists no record that was not saved.
    if (request.deid != nullptr) converted.audit = encodeAuditEntry(job.input, output.string(), request, encoded);
    return converted;
}

}  // namespace

// Turns running out of memory into an outcome that stops the run; other exceptions pass through to
// the caller.
ConvertOutcome encodeOne(const ConvertJob& job, const EncodeRequest& request, bool force, HostRecord& record) {
    try {
        return encodeJob(job, request, force, record);
    } catch (const std::bad_alloc&) {
        ConvertOutcome failed = outcomeOf(ConvertStatus::Failed, "not enough memory", Fault::memory);
        failed.stopsRun = true;
        return failed;
    }
}

}  // namespace ecgplug::host
