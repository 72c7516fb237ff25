// Whether a record file is good: it opens as a whole record, its waveforms
// decode, and (when asked) its stored checksum matches its bytes. What `check`
// reports per file and what Python's batch work skips on.
#pragma once

#include <string>

#include "host/fault.h"
#include "host/file_walk.h"
#include "host/host_record.h"
#include "host/record_probe.h"

namespace ecgplug::host {

struct RecordCheck {
    Fault fault = Fault::none;
    std::string problem;  // empty when the file is good
    Layout layout = Layout::Neither;
};

// `walked` as a walk found it (a walk problem is the verdict); `record` is the
// caller's, reused from file to file.
RecordCheck checkRecordFile(const WalkedPath& walked, HostRecord& record, bool checksumToo);

}  // namespace ecgplug::host
