// Output files. A regular file appears whole or not at all: bytes go to a
// temporary file in the target's folder, which commit() flushes to disk and
// renames over the target, keeping the mode and owner of the file it replaces.
// A target that is not a regular file (a terminal, a FIFO, a device) is written
// in place, never renamed over; "-" is standard output. A PendingFile dropped
// without commit() removes its temporary file.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace ecgplug::host {

class PendingFile {
public:
    // Opens the temporary file for `target`; on failure `error` says why.
    static std::optional<PendingFile> open(const std::string& target, std::string& error);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    ~PendingFile();

    // For writers that want a stream. Errors show in commit().
    std::FILE* stream() { return stream_; }
    void write(std::span<const unsigned char> bytes);
    void write(std::string_view text);

    // Flushes, syncs and renames over the target. The target gets the mode and
    // owner of `replaced` when given (failing when the owner cannot be kept,
    // unless `force`), else the permissions a newly created file would get.
    bool commit(std::string& error, const struct stat* replaced = nullptr, bool force = false);
    // The same, but links the file in under the target's name, failing with
    // EEXIST (errno) rather than replacing a file of that name.
    bool commitNew(std::string& error, const struct stat* original);

private:
    PendingFile(std::string target, std::string temporary, std::FILE* stream);
    bool finish(std::string& error, const struct stat* replaced, bool force);
    void abandon();

    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
};

// Writes `bytes` to the output `target`, as the file comment above says. A
// regular file that may not be written (read-only, or not the user's to write)
// is refused unless `force`.
bool writeWholeFile(const std::string& target, std::span<const unsigned char> bytes, std::string& error,
                    bool force = false);

// Whether writeWholeFile(target, ..., force) would find a place to write: for a
// file written at the end of a long run, checked before the run. Creates and
// removes a temporary file beside the target; writes nothing else.
bool canWriteWholeFile(const std::string& target, std::string& error, bool force = false);

// Keeps `bytes` as PATH.~N~ (N one above the highest such backup), with the mode
// and owner of `original`; never replaces a file. A file name too long for the
// suffix is cut short first. The name, or nothing.
std::optional<std::string> writeNumberedBackup(const std::string& path, std::span<const unsigned char> bytes,
                                               const struct stat& original, std::string& error);

// True when `a` and `b` name one file (also through links or other names).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace ecgplug::host
