/*
 * Writes files so that a regular target has either its old content or the complete new one. Bytes
 * go to a temporary file in the target's folder, which is flushed, given its mode and owner,
 * synced and closed, and only then takes the final name: by rename to replace, or by hard link
 * when the name must be free. An open stream marks a temporary that is still owned; dropping the
 * object before a commit deletes it. The whole-file and backup functions are built on this, while
 * devices and standard output are written directly.
 */
#include "host/pending_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace ecgplug::host {

namespace {

// The temporary must share the target's file system, because rename and link cannot cross one. A
// bare "out.csv" has an empty parent and gives ".".
std::string folderOf(const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// umask can only be read by setting it, so the second call puts the old value back. The result is
// the mode an ordinary new file would get, such as 0644 for a mask of 022; mkstemp alone would
// leave 0600.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The rename is only durable once the folder's entry is on disk too.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // Failure is not reported: the file already has its final name by now.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// write may accept only part of the bytes, so the span shrinks by what was taken until nothing is
// left. A signal before any byte was written just repeats the call.
bool writeAll(int fd, std::span<const unsigned char> bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        // Zero counts as failure too; otherwise a descriptor that accepts nothing would keep the
        // loop running forever.
        if (done <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(done));
    }
    return true;
}

// A terminal, FIFO or device: written where it is, never replaced.
bool writeInPlace(const std::string& target, std::span<const unsigned char> bytes, std::string& error) {
    // There is no O_CREAT, so a target that has vanished since the caller's stat is an error.
    // O_NOCTTY keeps a terminal from becoming the process's controlling terminal.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot open for writing: ") + std::strerror(errno);
        return false;
    }
    const bool written = writeAll(fd, bytes);
    // close may overwrite errno, so the reason for a failed write is kept first.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = std::string("cannot write: ") + std::strerror(written ? errno : writeErrno);
        return false;
    }
    return true;
}

bool userMayWrite(const std::string& path, const struct stat& info) {
    // Root may write anything; a file without a write bit is still read-only to us.
    return ::access(path.c_str(), W_OK) == 0 && (info.st_mode & 0222) != 0;
}

// The file an existing regular `target` names (a link's target), when it may be
// replaced: writable to the user, or `force`.
bool replaceableFile(const std::string& target, const struct stat& existing, bool force, std::string& resolved,
                     std::string& error) {
    char path[PATH_MAX];
    if (::realpath(target.c_str(), path) == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // The caller's stat followed links, so its mode bits belong to the resolved path and not to
    // the link.
    if (!force && !userMayWrite(path, existing)) {
        error = "read-only file: not replaced (give --force to replace it anyway)";
        return false;
    }
    resolved = path;
    return true;
}

}  // namespace

// On success the temporary exists on disk and the returned object owns it until a commit or its
// destruction. The target itself is not touched here.
std::optional<PendingFile> PendingFile::open(const std::string& target, std::string& error) {
    const std::string name = std::filesystem::path(target).filename().string();
    if (name.empty()) {
        error = "not a file name";
        return std::nullopt;
    }
    // A name near the limit still has a temporary: its name is cut short.
    const std::string kept = name.size() + 8 > NAME_MAX ? name.substr(0, NAME_MAX - 8) : name;
    // The two dots and six X's add 8 bytes. With a NAME_MAX of 255, a longer name is cut to 247 so
    // that the temporary has exactly 255.
    std::string pattern = folderOf(target) + "/." + kept + ".XXXXXX";
    // mkstemp writes the chosen characters over the X's, so it needs a writable buffer ending in a
    // null.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        error = std::string("cannot create a file in ") + folderOf(target) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::FILE* stream = ::fdopen(fd, "wb");
    // The stream takes over the descriptor only on success, so here both the descriptor and the
    // file must be cleaned up by hand.
    if (stream == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
        ::unlink(path.data());
        return std::nullopt;
    }
    return PendingFile(target, std::string(path.data()), stream);
}

PendingFile::PendingFile(std::string target, std::string temporary, std::FILE* stream)
    : target_(std::move(target)), temporary_(std::move(temporary)), stream_(stream) {}

// Taking the stream away makes the source's destructor do nothing; otherwise it would close the
// stream and delete the temporary under the new owner.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      stream_(std::exchange(other.stream_, nullptr)) {}

PendingFile::~PendingFile() { abandon(); }

// Does nothing once the stream is null, so it can follow a commit or an earlier call.
void PendingFile::abandon() {
    if (stream_ == nullptr) return;
    std::fclose(stream_);
    stream_ = nullptr;
    ::unlink(temporary_.c_str());
}

// A failed fwrite is not reported here. It sets the stream's error flag, which finish tests before
// the file can take its final name.
void PendingFile::write(std::span<const unsigned char> bytes) {
    if (stream_ != nullptr && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream_);
}

void PendingFile::write(std::string_view text) {
    if (stream_ != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), stream_);
}

// Everything up to the rename: data on disk, mode and owner set, file closed.
bool PendingFile::finish(std::string& error, const struct stat* replaced, bool force) {
    // The stream is null after any earlier finish, so an object can be committed just once.
    if (stream_ == nullptr) {
        error = "nothing to save";
        return false;
    }
    const int fd = ::fileno(stream_);
    // fflush hands over what is still buffered; ferror catches writes that failed earlier.
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    const int writeErrno = errno;
    const mode_t mode = replaced != nullptr ? static_cast<mode_t>(replaced->st_mode & 07777) : newFileMode();
    if (!written || ::fchmod(fd, mode) != 0) {
        error = std::string("cannot write ") + target_ + ": " + std::strerror(written ? errno : writeErrno);
        abandon();
        return false;
    }
    struct stat made {};
    if (replaced != nullptr && ::fstat(fd, &made) == 0 &&
        (made.st_uid != replaced->st_uid || made.st_gid != replaced->st_gid)) {
        // Giving a file to another owner usually needs privilege. Without force a refusal keeps
        // the old file in place; with force the new file goes on under the owner it has.
        if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0 && !force) {
            error = std::string("cannot keep the file's owner (") + std::strerror(errno) +
                    "): not replaced (give --force to replace it anyway)";
            abandon();
            return false;
        }
        ::fchmod(fd, mode);  // chown clears set-id bits
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an empty or partial file.
    if (::fsync(fd) != 0) {
        error = std::string("cannot write ") + target_ + ": " + std::strerror(errno);
        abandon();
        return false;
    }
    const bool closed = std::fclose(stream_) == 0;
    // fclose ends the stream even when it fails, so it must not be closed again. From here abandon
    // does nothing, and whoever called finish must rename or unlink the temporary.
    stream_ = nullptr;
    if (!closed) {
        error = std::string("cannot write ") + target_ + ": " + std::strerror(errno);
        ::unlink(temporary_.c_str());
        return false;
    }
    return true;
}

bool PendingFile::commit(std::string& error, const struct stat* replaced, bool force) {
    if (!finish(error, replaced, force)) return false;
    // rename replaces an existing target in one step, so a reader opening the name gets the old
    // file or the new one, never a gap.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = std::string("cannot write ") + target_ + ": " + std::strerror(errno);
        ::unlink(temporary_.c_str());
        return false;
    }
    syncFolder(folderOf(target_));
    return true;
}

// Unlike commit, this never replaces a file: link fails with EEXIST when the name is taken, even
// if it appeared a moment ago. Passing force to finish means a copy whose owner cannot be kept is
// still made.
bool PendingFile::commitNew(std::string& error, const struct stat* original) {
    if (!finish(error, original, true)) return false;
    const bool linked = ::link(temporary_.c_str(), target_.c_str()) == 0;
    const int linkErrno = errno;
    ::unlink(temporary_.c_str());
    if (!linked) {
        // unlink may have changed errno, and writeNumberedBackup reads it to tell a taken name
        // from other failures.
        errno = linkErrno;
        error = std::string("cannot write ") + target_ + ": " + std::strerror(linkErrno);
        return false;
    }
    syncFolder(folderOf(target_));
    return true;
}

bool writeWholeFile(const std::string& target, std::span<const unsigned char> bytes, std::string& error,
                    bool force) {
    if (target == "-") {
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                             std::fflush(stdout) == 0;
        if (!written) error = "cannot write to standard output";
        return written;
    }
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
        // Only a missing file leads to creating one. A missing folder also gives ENOENT and is
        // then reported when the temporary cannot be made.
        if (errno != ENOENT) {
            error = std::strerror(errno);
            return false;
        }
        auto file = PendingFile::open(target, error);
        if (!file) return false;
        file->write(bytes);
        return file->commit(error);
    }
    if (S_ISDIR(existing.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(existing.st_mode)) return writeInPlace(target, bytes, error);

    // A link to a file: the file is replaced, the link stays.
    std::string resolved;
    if (!replaceableFile(target, existing, force, resolved, error)) return false;
    auto file = PendingFile::open(resolved, error);
    if (!file) return false;
    file->write(bytes);
    // The old file's stat carries its mode and owner over to the new one.
    return file->commit(error, &existing, force);
}

// Follows the same branches as writeWholeFile without changing the target. Where a file would be
// created or replaced, it really makes a temporary, which is deleted at once, so folder
// permissions are tested in practice. Disk space and keeping the owner are not tested, so a later
// write can still fail.
bool canWriteWholeFile(const std::string& target, std::string& error, bool force) {
    if (target == "-") return true;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            error = std::strerror(errno);
            return false;
        }
        return PendingFile::open(target, error).has_value();
    }
    if (S_ISDIR(existing.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(existing.st_mode)) {
        if (::access(target.c_str(), W_OK) == 0) return true;
        error = std::string("cannot open for writing: ") + std::strerror(errno);
        return false;
    }
    std::string resolved;
    if (!replaceableFile(target, existing, force, resolved, error)) return false;
    return PendingFile::open(resolved, error).has_value();
}

// Numbers go up from the highest one present and gaps stay unfilled: beside "a.csv.~1~" and
// "a.csv.~3~" the next is "a.csv.~4~". Returns the name used.
std::optional<std::string> writeNumberedBackup(const std::string& path, std::span<const unsigned char> bytes,
                                               const struct stat& original, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // A name with no room for ".~N~" keeps its backups under a cut name.
    constexpr std::size_t kNumberRoom = 2 + 8 + 1;
    std::string base = target.filename().string();
    // The suffix may need 11 bytes: ".~", up to 8 digits and "~". With a NAME_MAX of 255 the base
    // is cut to 244.
    if (base.size() + kNumberRoom > NAME_MAX) base.resize(NAME_MAX - kNumberRoom);
    const std::string stem = base + ".~";
    const std::string backupPrefix = (target.parent_path() / base).string();
    long highest = 0;
    std::error_code walkError;
    for (const auto& entry : fs::directory_iterator(folderOf(path), walkError)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 || name.back() != '~') continue;
        char* end = nullptr;
        const long number = std::strtol(name.c_str() + stem.size(), &end, 10);
        // The number must run right up to the closing "~", so "a.csv.~1x~" is passed over.
        if (end == name.c_str() + name.size() - 1 && number > highest) highest = number;
    }
    if (walkError) {
        error = "cannot list the folder for backups: " + walkError.message();
        return std::nullopt;
    }
    // Another run may take a number meanwhile: the link refuses it, try the next.
    for (long number = highest + 1; number < highest + 100; ++number) {
        const std::string name = backupPrefix + ".~" + std::to_string(number) + "~";
        // Each try writes a fresh temporary, because a failed commitNew has already deleted the
        // last one.
        auto file = PendingFile::open(name, error);
        if (!file) return std::nullopt;
        file->write(bytes);
        if (file->commitNew(error, &original)) return name;
        if (errno != EEXIST) return std::nullopt;
    }
    error = "cannot find a free backup name";
    return std::nullopt;
}

// Device and inode together identify a file, so two spellings, a link and its target, or two hard
// links all match. A path that cannot be examined matches nothing, not even itself.
bool sameFile(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return false;
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace ecgplug::host
