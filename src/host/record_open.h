// The first steps of every use of a record file: load it, ask the library
// whether it is a record, and say in one phrase what is wrong with it.
#pragma once

#include <optional>
#include <string>

#include "host/fault.h"
#include "host/host_record.h"
#include "host/record_file.h"
#include "host/record_probe.h"

namespace ecgplug::host {

struct OpenedRecord {
    LoadedFile file;
    RecordProbe probe;
};

struct OpenAttempt {
    std::optional<OpenedRecord> opened;  // nothing when the file is unusable
    std::string problem;                 // why, in one phrase
    Fault fault = Fault::none;           // Fault::file or Fault::record when unusable
};

// Loads and probes `path`. `allowTruncated` lets a record through whose file
// holds less than the record states.
OpenAttempt tryOpenRecord(const std::string& path, HostRecord& record, bool allowTruncated = false);

}  // namespace ecgplug::host
