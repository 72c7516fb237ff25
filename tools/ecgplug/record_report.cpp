/*
 * Turns results of the host layer into what a command's user sees: a message naming the file, and
 * an exit code. Functions with an `exitCode` parameter write to it only on failure, so a caller's
 * earlier value survives success. An edit passes refuseDamagedRecord() before it is saved with
 * saveEdit(), and printEdited() then shows the value as read back.
 */
#include "record_report.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "console.h"
#include "host/item_values.h"

namespace ecgcli {

ExitCode exitCodeFor(Fault fault) {
    switch (fault) {
        case Fault::none: return kExitOk;
        case Fault::record: return kExitBadRecord;
        case Fault::usage: return kExitUsage;
        case Fault::file: return kExitFileError;
        case Fault::internal: return kExitInternal;
        case Fault::memory: return kExitNoMemory;
    }
    // Reached only by a value outside the cases above, which counts as an internal fault.
    return kExitInternal;
}

std::optional<OpenedRecord> openRecord(const std::string& path, HostRecord& record, int& exitCode,
                                       bool allowTruncated, std::string* problem) {
    OpenAttempt attempt = tryOpenRecord(path, record, allowTruncated);
    if (!attempt.opened) {
        reportFileError(path, attempt.problem);
        if (problem != nullptr) *problem = attempt.problem;
        exitCode = exitCodeFor(attempt.fault);
    }
    // On failure this is the empty optional; on success the move spares a copy of the file's
    // bytes.
    return std::move(attempt.opened);
}

bool decodeOrReport(const std::string& path, HostRecord& record, int& exitCode) {
    if (decodeWaveforms(record)) return true;
    reportFileError(path, "waveforms do not decode");
    exitCode = kExitBadRecord;
    return false;
}

// Leaves the exit code alone: the command goes on with the record after the warning.
void warnOnChecksum(const std::string& path, const RecordProbe& probe) {
    if (checksumDiffers(probe)) reportFileError(path, "warning: " + checksumProblem(probe) + "; the record may be damaged");
}

int saveEdit(const std::string& path, const HostRecord& record, const OpenedRecord& opened, const EditOptions& edit) {
    std::string error;
    std::string backup;
    if (!saveRecordFile(path, record, opened.file, !edit.noBackup, edit.force, error, backup)) {
        reportFileError(path, error);
        return kExitFileError;
    }
    return kExitOk;
}

// Judges by the probe taken at opening, so a checksum recomputed by the edit cannot hide the
// difference. False covers three cases: the checksums agree, none could be recomputed, or `force`
// is set, which still prints a warning.
bool refuseDamagedRecord(const std::string& path, const OpenedRecord& opened, const EditOptions& edit,
                         int& exitCode) {
    if (!checksumDiffers(opened.probe)) return false;
    if (edit.force) {
        reportFileError(path, "warning: " + checksumProblem(opened.probe) + "; editing anyway (--force)");
        return false;
    }
    reportFileError(path, checksumProblem(opened.probe) +
                              ": the record may be damaged; not edited (give --force to edit it anyway)");
    exitCode = kExitBadRecord;
    return true;
}

void printEdited(const std::string& path, HostRecord& record, Layout layout, std::uint16_t code) {
    const ItemDescription* item = findReadItem(code, layout);
    // An item can be writable without having a read row in this layout; the JSON is then null and
    // "(written)" is shown in place of a value.
    const nlohmann::json read = item == nullptr ? nlohmann::json() : readItemJson(record, *item);
    // `read` is const, and operator[] on a const object needs the key to exist, so this relies on
    // an object from readItemJson() carrying "value".
    const std::string shown = read.is_object() ? displayValue(read["value"]) : "(written)";
    std::printf("%s: %s = %s\n", path.c_str(), itemLabel(code).c_str(), shown.c_str());
}

}  // namespace ecgcli
