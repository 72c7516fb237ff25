#include "host/record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "host/pending_file.h"
#include "host/record_frame.h"

namespace ecgplug::host {

namespace {

// Up to one byte more than `expected` (a file may grow while it is read) and
// never more than a record file holds.
std::optional<LoadedFile> loadStream(std::FILE* file, std::int64_t expected, HostRecord& record,
                                     LoadFailure& failure) {
    LoadedFile loaded;
    loaded.original.resize(static_cast<std::size_t>(std::min(expected, kLargestRecordFile)) + 1);
    const std::size_t got = std::fread(loaded.original.data(), 1, loaded.original.size(), file);
    const bool failed = std::ferror(file) != 0;
    if (failed || got > static_cast<std::size_t>(kLargestRecordFile)) {
        failure.notARecord = !failed;
        failure.message = failed ? std::string("cannot read the file: ") + std::strerror(errno)
                                 : "too large to be a record";
        return std::nullopt;
    }
    loaded.original.resize(got);
    loaded.fileBytes = static_cast<std::int64_t>(got);
    placeRecord(record, loaded.original);
    return loaded;
}

}  // namespace

std::optional<LoadedFile> loadRecordFile(const std::string& path, HostRecord& record, LoadFailure& failure) {
    std::string& error = failure.message;
    if (path == "-") return loadStream(stdin, kLargestRecordFile, record, failure);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        struct stat link {};
        error = errno != ENOENT ? std::strerror(errno)
                : ::lstat(path.c_str(), &link) == 0 ? "dangling link"
                                                     : "no such file";
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "is a directory";
        return std::nullopt;
    }
    const bool stream = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);  // a pipe or a terminal: read as it comes
    if (!S_ISREG(info.st_mode) && !stream) {
        error = "not a regular file";
        return std::nullopt;
    }
    if (!stream && info.st_size > kLargestRecordFile) {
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
    auto loaded = loadStream(file, stream ? kLargestRecordFile : info.st_size, record, failure);
    std::fclose(file);
    return loaded;
}

std::vector<std::uint8_t> recordToSave(const HostRecord& record) {
    const auto held = heldBytes(record);
    const auto total = storedTotalLength(held);
    const std::size_t count = total && *total <= held.size() ? *total : held.size();
    return {held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::size_t removedPrefixBytes(const std::vector<std::uint8_t>& original, std::span<const std::uint8_t> held) {
    constexpr std::size_t kPrefix = 128;
    std::size_t removed = 0;
    // Each removal shifts the bytes behind one prefix to the front; the last 128
    // held bytes keep old contents, so compare only what a shift brought forward.
    while (removed + kPrefix <= original.size() && std::memcmp(original.data() + removed, "HDR", 3) == 0) {
        const std::size_t kept = original.size() - removed;
        if (held.size() >= kept && std::equal(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(kept),
                                              original.begin() + static_cast<std::ptrdiff_t>(removed)))
            return removed;
        removed += kPrefix;
    }
    return removed;
}

bool saveRecordFile(const std::string& path, const HostRecord& record, const LoadedFile& loaded, bool keepBackup,
                    bool force, std::string& error, std::string& backupName) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> edited(loaded.original.begin(),
                                     loaded.original.begin() + static_cast<std::ptrdiff_t>(loaded.prefixBytes));
    const std::vector<std::uint8_t> bytes = recordToSave(record);
    edited.insert(edited.end(), bytes.begin(), bytes.end());
    const std::size_t recordEnd = loaded.prefixBytes + loaded.recordBytes;
    if (recordEnd < loaded.original.size())
        edited.insert(edited.end(), loaded.original.begin() + static_cast<std::ptrdiff_t>(recordEnd),
                      loaded.original.end());
    if (!force && (::access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)) {
        error = "read-only file: not changed (give --force to change it anyway)";
        return false;
    }
    if (keepBackup) {
        const auto name = writeNumberedBackup(path, loaded.original, info, error);
        if (!name) return false;
        backupName = *name;
    }
    return writeWholeFile(path, edited, error, force);
}

}  // namespace ecgplug::host
