/*
 * Builds an output file under a temporary name beside its target and swaps it in with a rename, so
 * a reader sees either the old content or the complete new one. The open stream marks unfinished
 * work: while it is set, destruction closes it and unlinks the temporary file. Write errors are
 * not returned by the write calls but collected in commit(), which must come last.
 */
#include "pending_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ecgcli {

namespace {

std::string folderOf(const std::string& target) {
    // A bare file name has no parent path, so "." stands in and the temporary name still has a
    // folder to go in.
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

mode_t newFileMode() {
    // The mask can only be read by setting it, hence the second call that puts it back. With a
    // mask of 022 the result is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The rename is only durable once the folder's entry is on disk too.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<PendingFile> PendingFile::open(const std::string& target, std::string& error) {
    const std::string name = std::filesystem::path(target).filename().string();
    if (name.empty()) {
        error = "not a file name";
        return std::nullopt;
    }
    // The same folder means the same file system, which rename() needs. mkstemp() overwrites the
    // X's in place, so it gets a writable, 0-terminated copy.
    std::string pattern = folderOf(target) + "/." + name + ".XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        error = std::string("cannot create a file in ") + folderOf(target) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::FILE* stream = ::fdopen(fd, "wb");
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

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      stream_(std::exchange(other.stream_, nullptr)) {}

PendingFile::~PendingFile() { abandon(); }

void PendingFile::abandon() {
    if (stream_ == nullptr) return;
    std::fclose(stream_);
    stream_ = nullptr;
    ::unlink(temporary_.c_str());
}

void PendingFile::write(std::span<const unsigned char> bytes) {
    if (stream_ != nullptr && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream_);
}

void PendingFile::write(std::string_view text) {
    if (stream_ != nullptr && !text.empty()) std::fwrite(text.data(), 1, text.size(), stream_);
}

bool PendingFile::commit(std::string& error, std::optional<mode_t> mode) {
    if (stream_ == nullptr) {
        error = "nothing to save";
        return false;
    }
    const int fd = ::fileno(stream_);
    // A failed earlier fwrite() leaves the stream's error flag set, so ferror() catches it even
    // when this last flush succeeds. errno is saved at once because later calls may change it.
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    const int writeErrno = errno;
    // mkstemp() creates the file readable by its owner alone, so the mode is set here, before the
    // rename makes it visible.
    if (!written || ::fchmod(fd, mode.value_or(newFileMode())) != 0 || ::fsync(fd) != 0) {
        error = std::string("cannot write ") + target_ + ": " + std::strerror(written ? errno : writeErrno);
        abandon();
        return false;
    }
    const bool closed = std::fclose(stream_) == 0;
    // fclose() ends the stream even when it fails, so it is forgotten first; otherwise the
    // destructor would close it twice.
    stream_ = nullptr;
    if (!closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = std::string("cannot write ") + target_ + ": " + std::strerror(errno);
        ::unlink(temporary_.c_str());
        return false;
    }
    syncFolder(folderOf(target_));
    return true;
}

bool writeWholeFile(const std::string& target, std::span<const unsigned char> bytes, std::string& error,
                    std::optional<mode_t> mode) {
    auto file = PendingFile::open(target, error);
    if (!file) return false;
    file->write(bytes);
    return file->commit(error, mode);
}

}  // namespace ecgcli
