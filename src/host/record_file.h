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

#include "host/fault.h"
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
    int errorNumber = 0;         // the errno that says why the file could not be read, when there is one
};

// Reads `path` into `record`; on failure `failure` says why.
std::optional<LoadedFile> loadRecordFile(const std::string& path, HostRecord& record, LoadFailure& failure);

// Replaces `path` with the file as edited: the removed prefix, the first
// totalLength bytes the library holds (the record may have grown), then the
// bytes that followed the record in the file. With `keepBackup` the file as
// loaded is kept as a numbered backup first, its name in `backupName` (and
// removed again when the edit fails). Keeps the file's mode and owner; a
// read-only file is refused unless `force`. The file is locked (flock) from a
// last check that it is still as loaded until it is replaced: a file that
// another process changed or replaced since it was loaded is not edited.
bool saveRecordFile(const std::string& path, const HostRecord& record, const LoadedFile& loaded, bool keepBackup,
                    bool force, std::string& error, std::string& backupName);

// The record's bytes alone: its first totalLength bytes.
std::vector<std::uint8_t> recordToSave(const HostRecord& record);

// The file as edited: the prefix the library removed, the record's first
// totalLength bytes as held now (it may have grown), then the bytes that
// followed the record in the file.
std::vector<std::uint8_t> fileToSave(const HostRecord& record, const LoadedFile& loaded);

struct SaveFailure {
    Fault fault = Fault::none;  // file: the target cannot be written; usage: it must not be (without force)
    std::string message;        // one phrase, without the target's name
    int errorNumber = 0;        // the errno behind a file fault, when there is one
};

// Writes `bytes` (a whole record file) to `path`, which need not be the file the
// record came from. The target appears whole or not at all; a link keeps
// pointing at the file it names, which is replaced. Refused unless `force`: a
// target that is not a record file (so that no input such as a CSV is ever
// replaced by mistake) and a read-only one. A folder, or a missing folder, is
// never written. With `keepBackup` a replaced file is kept as a numbered backup
// first, its name in `backupName`. A device or FIFO that `force` names is
// written in place.
bool saveRecordAs(const std::string& path, std::span<const std::uint8_t> bytes, bool keepBackup, bool force,
                  SaveFailure& failure, std::string& backupName);

}  // namespace ecgplug::host
