/*
 * Turns a path into a probed record, or into a phrase and an exit code saying why not. It loads
 * the file, probes it, and then measures what the probe changed in memory. The quiet form puts its
 * outcome in an OpenAttempt; the reporting form wraps it and prints. Waveform decoding is a
 * separate, later step on the same HostRecord.
 */
#include "record_open.h"

#include "console.h"
#include "exit_codes.h"

namespace ecgcli {

OpenAttempt tryOpenRecord(const std::string& path, HostRecord& record, bool allowTruncated) {
    OpenAttempt attempt;
    LoadFailure failure;
    auto file = loadRecordFile(path, record, failure);
    if (!file) {
        attempt.problem = failure.message;
        attempt.exitCode = failure.notARecord ? kExitBadRecord : kExitFileError;
        return attempt;
    }
    const RecordProbe probe = probeRecord(record, file->fileBytes);
    // probe.truncated is set for valid records alone, so allowTruncated cannot let a non-record
    // through.
    if (const auto found = recordProblem(probe); found && !(allowTruncated && probe.truncated)) {
        attempt.problem = *found;
        attempt.exitCode = kExitBadRecord;
        return attempt;
    }
    // Must follow the probe: its validity call strips the prefix, and the difference from the
    // original bytes shows how much went.
    file->prefixBytes = removedPrefixBytes(file->original, heldBytes(record));
    file->recordBytes = probe.totalLength.value_or(0);
    attempt.opened = OpenedRecord{std::move(*file), probe};
    return attempt;
}

std::optional<OpenedRecord> openRecord(const std::string& path, HostRecord& record, int& exitCode,
                                       bool allowTruncated, std::string* problem) {
    OpenAttempt attempt = tryOpenRecord(path, record, allowTruncated);
    if (!attempt.opened) {
        reportFileError(path, attempt.problem);
        if (problem != nullptr) *problem = attempt.problem;
        // On success exitCode keeps the caller's value.
        exitCode = attempt.exitCode;
    }
    return std::move(attempt.opened);
}

bool decodeOrReport(const std::string& path, HostRecord& record, int& exitCode) {
    if (decodeWaveforms(record)) return true;
    reportFileError(path, "waveforms do not decode");
    exitCode = kExitBadRecord;
    return false;
}

}  // namespace ecgcli
