// Record files on disk: loading one into a HostRecord, and saving an edited
// record in place of its file (atomically, keeping FILE.bak unless told not to).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_record.h"

namespace ecgcli {

struct LoadedFile {
    std::int64_t fileBytes = 0;
    std::vector<std::uint8_t> original;  // the file as read, for the backup
};

struct LoadFailure {
    std::string message;         // one phrase: "no such file", "is a directory", ...
    bool notARecord = false;     // the file was read but cannot be a record (too large)
};

// Reads `path` into `record`; on failure `failure` says why.
std::optional<LoadedFile> loadRecordFile(const std::string& path, HostRecord& record, LoadFailure& failure);

// Replaces `path` with the record's bytes: the first totalLength bytes the
// library holds (the record may have grown, or lost an "HDR" prefix). With
// `keepBackup`, `original` goes to path + ".bak" first. Keeps the file's mode.
bool saveRecordFile(const std::string& path, const HostRecord& record, const std::vector<std::uint8_t>& original,
                    bool keepBackup, std::string& error);

// The record's bytes as they would be saved.
std::vector<std::uint8_t> recordToSave(const HostRecord& record);

}  // namespace ecgcli
