// The host layer's answers as the tool gives them: a message on standard error
// naming the file, and the exit code for the kind of failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exit_codes.h"
#include "host/fault.h"
#include "host/host_record.h"
#include "host/record_open.h"
#include "host_names.h"

namespace ecgcli {

ExitCode exitCodeFor(Fault fault);

// Loads and probes `path`, reporting an unusable file on standard error and
// setting `exitCode`. `allowTruncated` lets a record through whose file holds
// less than the record states.
std::optional<OpenedRecord> openRecord(const std::string& path, HostRecord& record, int& exitCode,
                                       bool allowTruncated = false, std::string* problem = nullptr);

// Decodes the waveforms, reporting "waveforms do not decode" on failure.
bool decodeOrReport(const std::string& path, HostRecord& record, int& exitCode);

// For commands that read a record: a warning on standard error when the stored
// checksum differs from the one the bytes give.
void warnOnChecksum(const std::string& path, const RecordProbe& probe);

struct EditOptions {
    bool noBackup = false;  // no numbered backup FILE.~N~ of the old file
    bool force = false;     // edit a read-only file, or a record whose checksum differs
};

// Replaces the file, keeping a numbered backup unless `noBackup`. Reports failures.
int saveEdit(const std::string& path, const HostRecord& record, const OpenedRecord& opened, const EditOptions& edit);

// A record whose stored checksum differs may be damaged: an edit would seal the
// damage in with a fresh checksum. True (reported, `exitCode` set) when the
// edit must not go on.
bool refuseDamagedRecord(const std::string& path, const OpenedRecord& opened, const EditOptions& edit,
                         int& exitCode);

// Prints "PATH: CODE (name) = VALUE" as the record now reads.
void printEdited(const std::string& path, HostRecord& record, Layout layout, std::uint16_t code);

}  // namespace ecgcli
