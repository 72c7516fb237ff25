/*
 * Judges one walked file by a chain of tests in which the first failure is the verdict, so the
 * decoding and checksum steps run only on a record that has opened.
 */
#include "host/record_check.h"

#include "host/record_open.h"

namespace ecgplug::host {

RecordCheck checkRecordFile(const WalkedPath& walked, HostRecord& record, bool checksumToo) {
    if (!walked.problem.empty()) return {Fault::file, walked.problem, Layout::Neither};
    const OpenAttempt attempt = tryOpenRecord(walked.path, record);
    if (!attempt.opened) return {attempt.fault, attempt.problem, Layout::Neither};
    // From here on a bad verdict still names the layout.
    const RecordProbe& probe = attempt.opened->probe;
    if (!decodeWaveforms(record)) return {Fault::record, "waveforms do not decode", probe.layout};
    if (checksumToo && checksumDiffers(probe)) return {Fault::record, checksumProblem(probe), probe.layout};
    return {Fault::none, "", probe.layout};
}

}  // namespace ecgplug::host
