/*
 * Moves records between disk and a HostRecord. Loading rejects by type and size before reading,
 * then hands the bytes to the record and returns them as well, so a later save can write them out
 * as the backup. Saving takes what the record now holds and replaces files whole through
 * writeWholeFile().
 */
#include "record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "pending_file.h"
#include "record_frame.h"

namespace ecgcli {

std::optional<LoadedFile> loadRecordFile(const std::string& path, HostRecord& record, LoadFailure& failure) {
    std::string& error = failure.message;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno == ENOENT ? "no such file" : std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "is a directory";
        return std::nullopt;
    }
    // Checked before opening, since fopen() on a named pipe would wait for a writer.
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return std::nullopt;
    }
    if (info.st_size > kLargestRecordFile) {
        failure.notARecord = true;
        error = "too large to be a record (" + std::to_string(info.st_size) + " bytes, at most " +
                std::to_string(kLargestRecordFile) + ")";
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    LoadedFile loaded;
    // One byte more than stat() reported: a file at the size limit that has grown since then fills
    // it and is refused below. It also gives an empty file a buffer that is not empty.
    loaded.original.resize(static_cast<std::size_t>(info.st_size) + 1);
    const std::size_t got = std::fread(loaded.original.data(), 1, loaded.original.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got > static_cast<std::size_t>(kLargestRecordFile)) {
        // A read error says nothing about the content, so only the size case marks the file as not
        // a record.
        failure.notARecord = !failed;
        error = failed ? "cannot read the file" : "too large to be a record";
        return std::nullopt;
    }
    loaded.original.resize(got);
    loaded.fileBytes = static_cast<std::int64_t>(got);
    placeRecord(record, loaded.original);
    return loaded;
}

std::vector<std::uint8_t> recordToSave(const HostRecord& record) {
    const auto held = heldBytes(record);
    const auto total = storedTotalLength(held);
    // Holding 5000 bytes with a stated length of 4800 saves 4800. With no stated length, or one
    // beyond what is held, everything held is saved.
    const std::size_t count = total && *total <= held.size() ? *total : held.size();
    return {held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count)};
}

bool saveRecordFile(const std::string& path, const HostRecord& record, const std::vector<std::uint8_t>& original,
                    bool keepBackup, std::string& error) {
    std::optional<mode_t> mode;
    struct stat info {};
    // The mask keeps the permission bits and drops the file type. If the file does not exist, the
    // mode stays empty and new-file permissions apply.
    if (::stat(path.c_str(), &info) == 0) mode = static_cast<mode_t>(info.st_mode & 07777);
    // The backup is complete before the record's file is touched, and a failed backup stops the
    // save. The name is fixed, so an earlier .bak is replaced.
    if (keepBackup && !writeWholeFile(path + ".bak", original, error, mode)) return false;
    return writeWholeFile(path, recordToSave(record), error, mode);
}

}  // namespace ecgcli
