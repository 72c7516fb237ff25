#include "host/convert_jobs.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "host/convert_content.h"
#include "host/deid_audit.h"
#include "host/file_walk.h"

namespace ecgplug::host {

namespace fs = std::filesystem;

namespace {


// The folder resolved once (links, "..") and the name kept as it is: a link
// named as an output is replaced itself, never the file it points to.
class PlaceResolver {
public:
    fs::path operator()(const fs::path& path) {
        const fs::path folder = path.parent_path();
        auto [place, added] = folders_.try_emplace(folder);
        if (added) {
            std::error_code error;
            place->second = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, error);
            if (error) place->second = fs::absolute(folder, error).lexically_normal();
        }
        return place->second / path.filename();
    }

private:
    std::map<fs::path, fs::path> folders_;
};

bool isInside(const fs::path& place, const fs::path& folder) {
    const auto [end, where] = std::mismatch(folder.begin(), folder.end(), place.begin(), place.end());
    return end == folder.end();
}

// Files named as they are go to OUTDIR itself; a folder's files keep their
// place under it, relative to the folder. A walk passes over an OUTDIR inside
// the folder, where an earlier run's outputs (and its report) lie.
using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identityOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

std::optional<ConvertFormat> convertFormatNamed(std::string_view name) {
    if (name == "wfdb") return ConvertFormat::Wfdb;
    if (name == "edf") return ConvertFormat::Edf;
    if (name == "csv") return ConvertFormat::Csv;
    if (name == "json") return ConvertFormat::Json;
    if (name == "dicom") return ConvertFormat::Dicom;
    if (name == "aecg") return ConvertFormat::Aecg;
    return std::nullopt;
}

const char* convertFormatName(ConvertFormat format) {
    switch (format) {
        case ConvertFormat::Wfdb: return "wfdb";
        case ConvertFormat::Edf: return "edf";
        case ConvertFormat::Csv: return "csv";
        case ConvertFormat::Json: return "json";
        case ConvertFormat::Dicom: return "dicom";
        case ConvertFormat::Aecg: return "aecg";
    }
    return "wfdb";
}

std::vector<ConvertJob> listConvertJobs(const std::vector<std::string>& paths, const std::string& outputFolderName,
                                        bool everyFile) {
    return listConvertJobs(paths, outputFolderName, recordFiles(everyFile));
}

std::vector<ConvertJob> listConvertJobs(const std::vector<std::string>& paths, const std::string& outputFolderName,
                                        const WantedFile& wanted) {
    std::vector<ConvertJob> jobs;
    const fs::path outputFolder(outputFolderName);
    PlaceResolver placeOf;
    const fs::path outputPlace = placeOf(outputFolder / "x").parent_path();
    for (const std::string& path : paths) {
        std::error_code error;
        const bool folder = fs::is_directory(path, error);
        const fs::path walkedPlace = placeOf(fs::path(path) / "x").parent_path();
        const bool outputsInside = folder && walkedPlace != outputPlace && isInside(outputPlace, walkedPlace);
        for (const WalkedPath& walked : expandPaths({path}, wanted)) {
            const std::string& file = walked.path;
            if (outputsInside && isInside(placeOf(file), outputPlace)) continue;
            const fs::path relative = folder ? fs::path(file).lexically_relative(path) : fs::path(file).filename();
            // What the walk could not reach (an unreadable folder, a dangling
            // link) is reported as a failed file.
            jobs.push_back({file, (outputFolder / relative).parent_path(), relative.stem().string(), walked.problem});
        }
    }
    return jobs;
}

// Refuses jobs whose outputs would replace an input (by its name, or another
// name of it: a link) or the outputs of an earlier job (two inputs that differ
// only in their extension, say).
void refuseClashes(std::vector<ConvertJob>& jobs, const OutputSettings& settings, const fs::path& report) {
    refuseClashes(jobs, [&settings](const std::string& stem) { return outputNames(stem, settings); }, report);
}

void refuseClashes(std::vector<ConvertJob>& jobs, const OutputNames& outputsOf, const fs::path& report) {
    PlaceResolver placeOf;
    // Places are resolved, so their texts compare as the paths do, and faster.
    std::set<std::string> inputs;
    std::set<FileIdentity> inputFiles;
    for (const ConvertJob& job : jobs) {
        inputs.insert(placeOf(job.input).native());
        if (const auto identity = identityOf(job.input)) inputFiles.insert(*identity);
    }
    std::map<std::string, std::string> made;
    made[placeOf(report).native()] = "the report";
    for (ConvertJob& job : jobs) {
        for (const std::string& name : outputsOf(job.stem)) {
            const fs::path output = placeOf(job.folder / name);
            const auto existing = identityOf(output);
            if (inputs.count(output.native()) != 0 || (existing && inputFiles.count(*existing) != 0)) {
                job.refusal = "its output " + (job.folder / name).string() + " would replace an input";
                break;
            }
            const auto [place, added] = made.emplace(output.native(), job.input);
            if (!added) {
                job.refusal = "its output " + (job.folder / name).string() + " is already made from " + place->second;
                break;
            }
        }
    }
}

namespace {

// What tells one version of an input file from another.
struct InputVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const InputVersion& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Regular files only: a stream (standard input, a FIFO) is read once, as it comes.
std::optional<InputVersion> versionOf(const std::string& path) {
    struct stat status {};
    if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return InputVersion{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// Failures every later job would meet too: the run had better stop.
bool exhaustsResources(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT; }

// The outputs carry the time of the input they were made from, so that "up to
// date" compares against the version converted, not the moment of writing.
void stampOutputs(const ConvertJob& job, const OutputSettings& settings, const timespec& modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    for (const std::string& name : outputNames(job.stem, settings))
        ::utimensat(AT_FDCWD, (job.folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

ConvertOutcome convertVersion(const ConvertJob& job, const OutputSettings& settings, HostRecord& record,
                              bool& inputChanged) {
    const auto before = versionOf(job.input);
    const ContentAttempt attempt = readRecordContent(job.input, record, settings.deid);
    if (!attempt.content) return outcomeOf(ConvertStatus::Failed, attempt.problem, attempt.fault);
    std::string error;
    if (!writeOutputs(*attempt.content, job.folder, job.stem, settings, error)) {
        ConvertOutcome failed = outcomeOf(ConvertStatus::Failed, error, Fault::file);
        failed.stopsRun = exhaustsResources(errno);
        return failed;
    }
    if (before) stampOutputs(job, settings, before->modified);
    inputChanged = before && versionOf(job.input) != before;
    nlohmann::json audit;
    if (settings.deid != nullptr) {
        std::vector<std::string> outputs;
        for (const std::string& name : outputNames(job.stem, settings)) outputs.push_back((job.folder / name).string());
        audit = auditEntry(std::string("convert --to ") + convertFormatName(settings.format), job.input,
                           attempt.inputSha256, outputs, recordLayout(record), *settings.deid, attempt.deid);
    }
    // Converted, but a damaged record says so in the report, whatever the format.
    std::string warnings;
    for (const std::string& warning : attempt.content->facts.warnings)
        warnings += (warnings.empty() ? "warning: " : "; warning: ") + warning;
    ConvertOutcome converted = outcomeOf(ConvertStatus::Converted, warnings);
    converted.audit = std::move(audit);
    return converted;
}

}  // namespace

ConvertOutcome convertOne(const ConvertJob& job, const OutputSettings& settings, bool force, HostRecord& record) {
    if (!job.refusal.empty()) return outcomeOf(ConvertStatus::Failed, job.refusal, Fault::file);
    try {
        // A de-identified conversion is made again: what an earlier run wrote
        // may be of another key or policy.
        if (!force && settings.deid == nullptr && outputsUpToDate(job.input, job.folder, outputNames(job.stem, settings)))
            return outcomeOf(ConvertStatus::UpToDate);
        // An input replaced while it was read: its outputs would hold the old
        // version. Once more, then give up rather than keep an unknown one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool inputChanged = false;
            ConvertOutcome outcome = convertVersion(job, settings, record, inputChanged);
            if (outcome.status != ConvertStatus::Converted || !inputChanged) return outcome;
        }
        return outcomeOf(ConvertStatus::Failed,
                         "the file changed while it was converted; its outputs may be of an older version", Fault::file);
    } catch (const std::bad_alloc&) {
        ConvertOutcome failed = outcomeOf(ConvertStatus::Failed, "not enough memory", Fault::memory);
        failed.stopsRun = true;
        return failed;
    }
}

// The input the report would replace (by its name or another name of it), or
// nothing: a report is written whole over whatever file it names.
const ConvertJob* inputNamedByReport(const std::vector<ConvertJob>& jobs, const fs::path& report) {
    PlaceResolver placeOf;
    const fs::path place = placeOf(report);
    const auto identity = identityOf(report);
    for (const ConvertJob& job : jobs)
        if (placeOf(job.input) == place || (identity && identityOf(job.input) == identity)) return &job;
    return nullptr;
}

}  // namespace ecgplug::host
