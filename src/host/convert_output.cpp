#include "host/convert_output.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/aecg_writer.h"
#include "convert/csv_writer.h"
#include "convert/dicom_writer.h"
#include "convert/edf_writer.h"
#include "convert/json_writer.h"
#include "convert/wfdb_writer.h"

namespace ecgplug::host {

namespace fs = std::filesystem;
namespace convert = ecgplug::convert;

namespace {

// Removes a temporary without losing the errno of the failure that made it go.
void removeKeepingErrno(const std::string& path) {
    const int why = errno;
    ::unlink(path.c_str());
    errno = why;
}

// The longest name a folder entry may have on the file systems we write to.
constexpr std::size_t kLongestName = NAME_MAX;

// This machine, in eight hex digits: a hidden file's name says which machine's
// process made it, so that only a run on the same machine judges it dead.
std::string hostTag() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) name[0] = 0;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* c = name; *c != 0; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", hash);
    return tag;
}

constexpr std::string_view kPartMark = ".part-";

// A hidden name beside `target`, unique to this process: each call counts on.
// ".NAME.part-HOST-PID-N", NAME cut short when the whole would be too long.
std::string hiddenNameBeside(const fs::path& target) {
    static std::atomic<unsigned long> made{0};
    const std::string unique = std::string(kPartMark) + hostTag() + "-" + std::to_string(::getpid()) + "-" +
                               std::to_string(made.fetch_add(1));
    std::string name = target.filename().string();
    if (1 + name.size() + unique.size() > kLongestName) name.resize(kLongestName - 1 - unique.size());
    return (target.parent_path() / ("." + name + unique)).string();
}

// A hidden file beside `target`, created empty with `mode` (less the umask);
// -1 on failure. No fsync: an interrupted run must not leave a half-written
// output, and the rename gives that; syncing every file would cost more than
// the conversion.
int createTemporary(const fs::path& target, mode_t mode, std::string& path, std::string& error) {
    path = hiddenNameBeside(target);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) error = "cannot create a file in " + target.parent_path().string() + ": " + std::strerror(errno);
    return fd;
}

// Outputs replace regular files only: a device, a FIFO or a folder that stands
// where an output belongs is never renamed over.
bool moveIntoPlace(const std::string& temporary, const fs::path& target, std::string& error) {
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        error = target.string() + ": not a regular file; it is not replaced";
        ::unlink(temporary.c_str());
        errno = EEXIST;
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
    error = "cannot write " + target.string() + ": " + std::strerror(errno);
    removeKeepingErrno(temporary);
    return false;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return false;
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// An unnamed file in the target's folder, given its name only once it is
// whole: a run killed at any moment leaves nothing behind. For a target that
// does not exist yet this is one change to the folder instead of two (create,
// rename), which is what many threads writing into one folder queue for; an
// older output is replaced through a hidden name and a rename. Nothing when
// the file system cannot make unnamed files.
std::optional<bool> writeUnnamedFirst(const fs::path& target, const std::string& bytes, mode_t mode,
                                      std::string& error) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return std::nullopt;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const bool written = writeAll(fd, bytes);
    bool done = written && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (written && !done && errno == EEXIST) {
        const std::string temporary = hiddenNameBeside(target);
        done = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0 &&
               moveIntoPlace(temporary, target, error);
    }
    const int why = errno;
    if (!done && error.empty()) error = "cannot write " + target.string() + ": " + std::strerror(why);
    ::close(fd);
    errno = why;
    return done;
}

}  // namespace

std::size_t removeDeadPartFiles(const fs::path& folder) {
    const std::string host = hostTag();
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const auto mark = name.rfind(kPartMark);
        if (name.empty() || name[0] != '.' || mark == std::string::npos) continue;
        // HOST-PID-N after the mark, nothing else.
        const std::string rest = name.substr(mark + kPartMark.size());
        char tag[9] = {};
        long pid = 0;
        unsigned long count = 0;
        int used = 0;
        if (std::sscanf(rest.c_str(), "%8[0-9a-f]-%ld-%lu%n", tag, &pid, &count, &used) != 3 ||
            static_cast<std::size_t>(used) != rest.size() || host != tag || pid <= 0)
            continue;
        // A process of that number still alive may be the one writing it.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code kept;
        if (entry->is_regular_file(kept) && fs::remove(entry->path(), kept)) ++removed;
    }
    return removed;
}

bool writeFileWhole(const fs::path& target, const std::string& bytes, mode_t mode, std::string& error) {
    if (const auto unnamed = writeUnnamedFirst(target, bytes, mode, error)) return *unnamed;
    std::string temporary;
    const int fd = createTemporary(target, mode, temporary, error);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!closed || !written) {
        if (!written) errno = writeErrno;
        error = "cannot write " + target.string() + ": " + std::strerror(errno);
        removeKeepingErrno(temporary);
        return false;
    }
    return moveIntoPlace(temporary, target, error);
}

namespace {

// EDFlib writes to a path of its own choosing, so the temporary is its path.
bool writeEdfFile(const convert::RecordContent& content, const fs::path& target, mode_t mode, std::string& error) {
    std::string temporary;
    const int fd = createTemporary(target, mode, temporary, error);
    if (fd < 0) return false;
    ::close(fd);
    errno = 0;
    if (!convert::writeEdf(content, temporary, error)) {
        // EDFlib writes through stdio and keeps no reason; errno still tells a
        // full disk (other values may be left over from calls that worked).
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO)
            error += std::string(": ") + std::strerror(errno);
        else
            errno = 0;
        removeKeepingErrno(temporary);
        return false;
    }
    return moveIntoPlace(temporary, target, error);
}

convert::OutputFiles filesInMemory(const convert::RecordContent& content, const std::string& stem,
                                   const OutputSettings& settings, std::string& error) {
    switch (settings.format) {
        case ConvertFormat::Wfdb:
            return convert::wfdbFiles(content, convert::wfdbRecordName(stem), {settings.referenceRecord});
        case ConvertFormat::Csv:
            return {{stem + ".csv",
                     convert::leadsCsv(content.rhythm, convert::kRhythmMicrovoltsPerUnit, convert::CsvValues::Microvolts)}};
        case ConvertFormat::Json: return {{stem + ".json", convert::metadataText(content)}};
        case ConvertFormat::Dicom: return convert::dicomFiles(content, stem, error);
        case ConvertFormat::Aecg: return convert::aecgFiles(content, stem, error);
        case ConvertFormat::Edf: break;
    }
    return {};
}

}  // namespace

std::vector<std::string> outputNames(const std::string& stem, const OutputSettings& settings) {
    switch (settings.format) {
        case ConvertFormat::Wfdb:
            return convert::wfdbFileNames(convert::wfdbRecordName(stem), {settings.referenceRecord});
        case ConvertFormat::Edf: return {stem + ".edf"};
        case ConvertFormat::Csv: return {stem + ".csv"};
        case ConvertFormat::Json: return {stem + ".json"};
        case ConvertFormat::Dicom: return convert::dicomFileNames(stem);
        case ConvertFormat::Aecg: return {stem + ".xml"};
    }
    return {};
}

bool outputsUpToDate(const fs::path& input, const fs::path& folder, const std::vector<std::string>& names) {
    std::error_code error;
    const auto inputTime = fs::last_write_time(input, error);
    if (error) return false;
    for (const std::string& name : names) {
        const fs::path output = folder / name;
        if (!fs::is_regular_file(fs::symlink_status(output, error))) return false;
        // Outputs carry the time of the input they were made from: another
        // time, older or newer, is another version of the input.
        const auto outputTime = fs::last_write_time(output, error);
        if (error || outputTime != inputTime) return false;
    }
    return true;
}

bool writeOutputs(const convert::RecordContent& content, const fs::path& folder, const std::string& stem,
                  const OutputSettings& settings, std::string& error) {
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) {
        error = "cannot make the folder " + folder.string() + ": " + made.message();
        errno = made.value();
        return false;
    }
    if (settings.format == ConvertFormat::Edf) return writeEdfFile(content, folder / (stem + ".edf"), settings.fileMode, error);
    const convert::OutputFiles files = filesInMemory(content, stem, settings, error);
    if (files.empty()) return false;
    for (const convert::OutputFile& file : files) {
        if (!writeFileWhole(folder / file.name, file.bytes, settings.fileMode, error)) return false;
    }
    return true;
}

}  // namespace ecgplug::host
