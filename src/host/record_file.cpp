/*
 * Loads record files into a HostRecord and puts changed or new records on disk. Loading keeps the
 * file's bytes beside the record, and an edit is saved by placing the record back between the
 * bytes that stood before and after it. saveRecordFile first proves under a lock that the file
 * still holds the loaded bytes, then makes the backup, then replaces the file. saveRecordAs takes
 * finished bytes and decides whether what stands at the path may be replaced.
 */
#include "host/record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/pending_file.h"
#include "host/record_frame.h"

namespace ecgplug::host {

namespace {

// Up to one byte more than `expected` (a file may grow while it is read) and
// never more than a record file holds.
std::optional<LoadedFile> loadStream(int fd, std::int64_t expected, HostRecord& record, LoadFailure& failure) {
    LoadedFile loaded;
    // An expected 1000 bytes gets a buffer of 1001, so growth by one byte or more shows as a
    // longer read. At the size limit the same extra byte lets `got` pass the limit and be refused
    // below.
    loaded.original.resize(static_cast<std::size_t>(std::min(expected, kLargestRecordFile)) + 1);
    std::size_t got = 0;
    int readError = 0;
    while (got < loaded.original.size()) {
        const ssize_t now = ::read(fd, loaded.original.data() + got, loaded.original.size() - got);
        if (now < 0 && errno == EINTR) continue;
        if (now < 0) readError = errno;
        // Zero is the end of the input. A short read is not, as pipes deliver in pieces, so the
        // loop goes on until the end or a full buffer.
        if (now <= 0) break;
        got += static_cast<std::size_t>(now);
    }
    if (readError != 0 || got > static_cast<std::size_t>(kLargestRecordFile)) {
        // Only the size says something about the content; after a read error the file may still be
        // a record.
        failure.notARecord = readError == 0;
        failure.errorNumber = readError;
        failure.message = readError != 0 ? std::string("cannot read the file: ") + std::strerror(readError)
                                         : "too large to be a record";
        return std::nullopt;
    }
    loaded.original.resize(got);
    // Only `original` and `fileBytes` are filled in here. `prefixBytes` and `recordBytes` must be
    // set before fileToSave, which cuts the file by them.
    loaded.fileBytes = static_cast<std::int64_t>(got);
    placeRecord(record, loaded.original);
    return loaded;
}

}  // namespace

std::optional<LoadedFile> loadRecordFile(const std::string& path, HostRecord& record, LoadFailure& failure) {
    std::string& error = failure.message;
    // Standard input has no known size, so the largest record file is the expected length.
    if (path == "-") return loadStream(STDIN_FILENO, kLargestRecordFile, record, failure);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        failure.errorNumber = errno;
        struct stat link {};
        // stat follows links, so ENOENT can also mean a link whose target is gone; lstat looks at
        // the link itself and tells the two apart.
        error = errno != ENOENT ? std::strerror(errno)
                : ::lstat(path.c_str(), &link) == 0 ? "dangling link"
                                                     : "no such file";
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        failure.errorNumber = EISDIR;
        error = "is a directory";
        return std::nullopt;
    }
    const bool stream = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);  // a pipe or a terminal: read as it comes
    if (!S_ISREG(info.st_mode) && !stream) {
        error = "not a regular file";
        return std::nullopt;
    }
    // A pipe or terminal has no meaningful size here; loadStream applies the limit to those while
    // reading.
    if (!stream && info.st_size > kLargestRecordFile) {
        failure.notARecord = true;
        error = "too large to be a record (" + std::to_string(info.st_size) + " bytes, at most " +
                std::to_string(kLargestRecordFile) + ")";
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure.errorNumber = errno;
        error = std::strerror(errno);
        return std::nullopt;
    }
    auto loaded = loadStream(fd, stream ? kLargestRecordFile : info.st_size, record, failure);
    ::close(fd);
    return loaded;
}

std::vector<std::uint8_t> recordToSave(const HostRecord& record) {
    const auto held = heldBytes(record);
    const auto total = storedTotalLength(held);
    // The length stored in the record is used only when it fits in the held bytes. With 1024 held,
    // a stored 900 saves 900 bytes, while a stored 2000 or none saves all 1024.
    const std::size_t count = total && *total <= held.size() ? *total : held.size();
    return {held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::size_t removedPrefixBytes(const std::vector<std::uint8_t>& original, std::span<const std::uint8_t> held) {
    constexpr std::size_t kPrefix = 128;
    std::size_t removed = 0;
    // Each removal shifts the bytes behind one prefix to the front; the last 128
    // held bytes keep old contents, so compare only what a shift brought forward.
    while (removed + kPrefix <= original.size() && std::memcmp(original.data() + removed, "HDR", 3) == 0) {
        // Take 1256 bytes with prefixes at 0 and 128. If the held bytes begin with the whole
        // original, the answer is 0; if they begin with its last 1128 bytes, it is 128. Otherwise
        // the loop ends at 256, where no further "HDR" stands, and the answer is 256.
        const std::size_t kept = original.size() - removed;
        if (held.size() >= kept && std::equal(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(kept),
                                              original.begin() + static_cast<std::ptrdiff_t>(removed)))
            return removed;
        removed += kPrefix;
    }
    return removed;
}

std::vector<std::uint8_t> fileToSave(const HostRecord& record, const LoadedFile& loaded) {
    std::vector<std::uint8_t> edited(loaded.original.begin(),
                                     loaded.original.begin() + static_cast<std::ptrdiff_t>(loaded.prefixBytes));
    const std::vector<std::uint8_t> bytes = recordToSave(record);
    edited.insert(edited.end(), bytes.begin(), bytes.end());
    // The end of the record as loaded, not as edited, since it indexes the old bytes. With a
    // prefix of 128, a record of 1000 and a file of 1150 bytes, 22 bytes follow the record; if the
    // edited record has 1010 bytes, the new file has 128 + 1010 + 22 = 1160.
    const std::size_t recordEnd = loaded.prefixBytes + loaded.recordBytes;
    if (recordEnd < loaded.original.size())
        edited.insert(edited.end(), loaded.original.begin() + static_cast<std::ptrdiff_t>(recordEnd),
                      loaded.original.end());
    return edited;
}

namespace {

// Holds an advisory lock on the file a path names, from the check that it is
// still the file as loaded until the edit has replaced it: of two edits of
// one file at once, the second finds the file changed instead of silently
// undoing the first.
class EditLock {
public:
    explicit EditLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {
        if (fd_ >= 0) {
            // Waits while another edit holds the lock, and starts again when a signal breaks the
            // wait. After a failed open there is no lock, and stillHolds answers false.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~EditLock() {
        // Closing the descriptor also gives up the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;

    // The path still names the locked file, which holds `original` and no more.
    bool stillHolds(const std::string& path, const std::vector<std::uint8_t>& original) const {
        struct stat locked {};
        struct stat named {};
        if (fd_ < 0 || ::fstat(fd_, &locked) != 0 || ::stat(path.c_str(), &named) != 0) return false;
        // An edit replaces the file by a rename, so one that waited meanwhile holds a lock on the
        // old file, which the path no longer names. Comparing device and inode finds this even
        // when both files hold the same bytes.
        if (locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) return false;
        if (static_cast<std::uint64_t>(locked.st_size) != original.size()) return false;
        // One byte of room beyond the original shows a file that grew after its size was taken.
        std::vector<std::uint8_t> now(original.size() + 1);
        std::size_t got = 0;
        while (got < now.size()) {
            const ssize_t step = ::pread(fd_, now.data() + got, now.size() - got, static_cast<off_t>(got));
            if (step < 0 && errno == EINTR) continue;
            if (step <= 0) break;
            got += static_cast<std::size_t>(step);
        }
        return got == original.size() && std::equal(original.begin(), original.end(), now.begin());
    }

private:
    int fd_;
};

}  // namespace

bool saveRecordFile(const std::string& path, const HostRecord& record, const LoadedFile& loaded, bool keepBackup,
                    bool force, std::string& error, std::string& backupName) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::vector<std::uint8_t> edited = fileToSave(record, loaded);
    // The mode bits are looked at as well because access() lets root write to a file with no write
    // permission set.
    if (!force && (::access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)) {
        error = "read-only file: not changed (give --force to change it anyway)";
        return false;
    }
    // Held until the function returns, so the comparison, the backup and the replacement all
    // happen under one lock.
    const EditLock lock(path);
    if (!lock.stillHolds(path, loaded.original)) {
        error = "the file changed since it was read (another edit at the same time?): not changed; edit it again";
        return false;
    }
    if (keepBackup) {
        // Made before the replacement, so a failed backup leaves the file unchanged. The loaded
        // bytes can stand for the file because stillHolds has just compared them.
        const auto name = writeNumberedBackup(path, loaded.original, info, error);
        if (!name) return false;
        backupName = *name;
    }
    if (writeWholeFile(path, edited, error, force)) return true;
    // No edit, so no backup of a file that is as it was.
    if (!backupName.empty()) ::unlink(backupName.c_str());
    backupName.clear();
    return false;
}

bool saveRecordAs(const std::string& path, std::span<const std::uint8_t> bytes, bool keepBackup, bool force,
                  SaveFailure& failure, std::string& backupName) {
    const auto fail = [&failure](Fault fault, std::string message, int errorNumber = 0) {
        failure = {fault, std::move(message), errorNumber};
        return false;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return fail(Fault::file, std::strerror(errno), errno);
        // The slash is kept so that a file in the root still has a folder: /a gives /, out/a gives
        // out/, and a plain name gives the current folder. Looking at the folder first reports a
        // missing one with its errno.
        const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
        struct stat place {};
        if (::stat(folder.c_str(), &place) != 0) return fail(Fault::file, std::strerror(errno), errno);
        std::string error;
        if (!writeWholeFile(path, bytes, error, force)) return fail(Fault::file, error);
        return true;
    }
    if (S_ISDIR(info.st_mode)) return fail(Fault::file, "is a directory", EISDIR);
    // A link keeps pointing where it does: the file it names is the one
    // replaced, and its backup is named after it.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return fail(Fault::file, std::strerror(errno), errno);
    const std::string target = resolved;
    if (!force) {
        HostRecord existing;
        LoadFailure unread;
        // The type is tested first, so a FIFO or terminal is not read just to find out whether it
        // holds a record.
        const bool record = S_ISREG(info.st_mode) && loadRecordFile(target, existing, unread) && isValidRecord(existing);
        if (!record) return fail(Fault::usage, "not a record; it is not replaced without force");
        if ((info.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            return fail(Fault::usage, "read-only; it is not replaced without force");
    }
    std::string error;
    if (keepBackup && S_ISREG(info.st_mode)) {
        HostRecord previous;
        LoadFailure unread;
        // Loaded anew for its original bytes, since with `force` the check above did not run. The
        // loader's size limit applies even then: a larger regular file cannot be backed up, and so
        // is not replaced while `keepBackup` is set.
        const auto old = loadRecordFile(target, previous, unread);
        if (!old) return fail(Fault::file, "cannot keep a backup: " + unread.message, unread.errorNumber);
        const auto name = writeNumberedBackup(target, old->original, info, error);
        if (!name) return fail(Fault::file, error);
        backupName = *name;
    }
    if (!writeWholeFile(target, bytes, error, force)) return fail(Fault::file, error);
    return true;
}

}  // namespace ecgplug::host
