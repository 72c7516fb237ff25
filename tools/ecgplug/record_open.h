// The first steps of every command that reads a record file: load it, ask the
// library whether it is a record, and say in one phrase what is wrong with it.
#pragma once

#include <optional>
#include <string>

#include "host_record.h"
#include "record_file.h"
#include "record_probe.h"

namespace ecgcli {

struct OpenedRecord {
    LoadedFile file;
    RecordProbe probe;
};

struct OpenAttempt {
    std::optional<OpenedRecord> opened;  // nothing when the file is unusable
    std::string problem;                 // why, in one phrase
    int exitCode = 0;                    // kExitFileError or kExitBadRecord when unusable
};

// Loads and probes `path` without printing. `allowTruncated` lets a record
// through whose file holds less than the record states.
OpenAttempt tryOpenRecord(const std::string& path, HostRecord& record, bool allowTruncated = false);

// The same, reporting an unusable file on standard error and setting `exitCode`.
std::optional<OpenedRecord> openRecord(const std::string& path, HostRecord& record, int& exitCode,
                                       bool allowTruncated = false, std::string* problem = nullptr);

// Decodes the waveforms, reporting "waveforms do not decode" on failure.
bool decodeOrReport(const std::string& path, HostRecord& record, int& exitCode);

}  // namespace ecgcli
