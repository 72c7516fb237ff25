/*
 * Runs one record file through de-identification, from opening to the finished bytes, and
 * optionally on to a saved file with its audit entry. Both public functions share one helper that
 * opens, checks and edits the record; the saving one adds the write and the log line. Each step
 * that fails ends the run with a problem, the file it concerns and a fault.
 */
#include "host/deid_file.h"

#include <filesystem>

#include "host/deid_audit.h"
#include "host/keyed_hash.h"
#include "host/record_file.h"
#include "host/record_open.h"

namespace ecgplug::host {

namespace {

// Carries what the audit entry needs beside the outcome that callers see.
struct Deidentified {
    DeidFileOutcome outcome;
    std::string inputSha256;
    Layout layout = Layout::Neither;
    DeidResult result;
};

Deidentified deidentified(const std::string& input, const DeidSettings& settings, bool force, HostRecord& record) {
    Deidentified made;
    DeidFileOutcome& outcome = made.outcome;
    outcome.problemFile = input;
    const OpenAttempt attempt = tryOpenRecord(input, record);
    if (!attempt.opened) {
        outcome.problem = attempt.problem;
        outcome.fault = attempt.fault;
        return made;
    }
    const RecordProbe& probe = attempt.opened->probe;
    if (checksumDiffers(probe) && !force) {
        outcome.problem = checksumProblem(probe) + ": the record may be damaged; not de-identified (--force to go on)";
        outcome.fault = Fault::record;
        return made;
    }
    made.layout = probe.layout;
    // Hashed from the bytes as opened, before the edit below; with an in-place run the input file
    // no longer holds them when the audit entry is built.
    made.inputSha256 = hexOf(sha256(attempt.opened->file.original));
    made.result = deidentifyRecord(record, probe.layout, settings);
    if (!made.result.done) {
        outcome.problem = made.result.problem;
        outcome.fault = made.result.fault;
        return made;
    }
    outcome.bytes = recordToSave(record);
    outcome.done = true;
    return made;
}

}  // namespace

DeidFileOutcome deidBytes(const std::string& input, const DeidSettings& settings, bool force, HostRecord& record) {
    return deidentified(input, settings, force, record).outcome;
}

DeidFileOutcome deidFile(const std::string& input, const std::string& output, const DeidSettings& settings,
                         bool keepBackup, bool force, HostRecord& record) {
    Deidentified made = deidentified(input, settings, force, record);
    DeidFileOutcome& outcome = made.outcome;
    if (!outcome.done) return outcome;
    // The helper set this for the edit alone; it stays false until the save succeeds.
    outcome.done = false;
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    // An error here is not reported on its own; the save that follows decides the outcome.
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    SaveFailure failure;
    std::string backup;
    if (!saveRecordAs(output, outcome.bytes, keepBackup, force, failure, backup)) {
        outcome.problem = failure.message;
        outcome.problemFile = output;
        outcome.fault = failure.fault;
        return outcome;
    }
    // Must follow the save, since auditEntry reads the output back to hash it.
    outcome.audit = auditEntry("deid", input, made.inputSha256, {output}, made.layout, settings, made.result);
    outcome.done = true;
    return outcome;
}

}  // namespace ecgplug::host
