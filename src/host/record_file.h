// Record files on disk: loading one into a HostRecord, and saving an edited
// record in place of its file (atomically, keeping a numbered backup FILE.~N~
// unless told not to). Every byte of the file that is not the record's own
// survives an edit: an "HDR" prefix that the library removed in memory, and
// whatever follows the record's totalLength bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host_record.h"

namespace ecgplug::host {

struct LoadedFile {
    std::int64_t fileBytes = 0;
    std::vector<std::uint8_t> original;  // the file as read, for the backup
    std::size_t prefixBytes = 0;         // "HDR" prefixes the library removed (128 bytes each)
    std::size_t recordBytes = 0;         // the record's totalLength as loaded
};

// After the library's first calls: how many bytes of "HDR" prefix it removed
// from the front of `loaded.original` to leave `held`.
std::size_t removedPrefixBytes(const std::vector<std::uint8_t>& original, std::span<const std::uint8_t> held);

struct LoadFailure {
    std::string message;         // one phrase: "no such file", "is a directory", ...
    bool notARecord = false;     // the file was read but cannot be a record (too large)
};

// Reads `path` into `record`; on failure `failure` says why.
std::optional<LoadedFile> loadRecordFile(const std::string& path, HostRecord& record, LoadFailure& failure);

// Replaces `path` with the file as edited: the removed prefix, the first
// totalLength bytes the library holds (the record may have grown), then the
// bytes that followed the record in the file. With `keepBackup` the file as
// loaded is kept as a numbered backup first, its name in `backupName`. Keeps
// the file's mode and owner; a read-only file is refused unless `force`.
bool saveRecordFile(const std::string& path, const HostRecord& record, const LoadedFile& loaded, bool keepBackup,
                    bool force, std::string& error, std::string& backupName);

// The record's bytes alone: its first totalLength bytes.
std::vector<std::uint8_t> recordToSave(const HostRecord& record);

}  // namespace ecgplug::host
