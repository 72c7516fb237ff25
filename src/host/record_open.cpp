/*
 * Loads a file into the caller's record, probes it, and turns a failure of either step into a
 * fault and a phrase.
 */
#include "host/record_open.h"

namespace ecgplug::host {

OpenAttempt tryOpenRecord(const std::string& path, HostRecord& record, bool allowTruncated) {
    OpenAttempt attempt;
    LoadFailure failure;
    auto file = loadRecordFile(path, record, failure);
    if (!file) {
        attempt.problem = failure.message;
        attempt.fault = failure.notARecord ? Fault::record : Fault::file;
        return attempt;
    }
    const RecordProbe probe = probeRecord(record, file->fileBytes);
    if (const auto found = recordProblem(probe); found && !(allowTruncated && probe.truncated)) {
        attempt.problem = *found;
        attempt.fault = Fault::record;
        return attempt;
    }
    // Has to follow probeRecord: its validity call strips the prefix, and before that the held
    // bytes would not show what was removed.
    file->prefixBytes = removedPrefixBytes(file->original, heldBytes(record));
    file->recordBytes = probe.totalLength.value_or(0);
    attempt.opened = OpenedRecord{std::move(*file), probe};
    return attempt;
}

}  // namespace ecgplug::host
