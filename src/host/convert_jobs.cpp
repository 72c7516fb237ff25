#include "host/convert_jobs.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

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

ConvertOutcome convertOne(const ConvertJob& job, const OutputSettings& settings, bool force, HostRecord& record) {
    if (!job.refusal.empty()) return {ConvertStatus::Failed, job.refusal, Fault::file, {}};
    if (!force && settings.deid == nullptr && outputsUpToDate(job.input, job.folder, outputNames(job.stem, settings)))
        return {ConvertStatus::UpToDate, "", Fault::none, {}};
    const ContentAttempt attempt = readRecordContent(job.input, record, settings.deid);
    if (!attempt.content) return {ConvertStatus::Failed, attempt.problem, attempt.fault, {}};
    std::string error;
    if (!writeOutputs(*attempt.content, job.folder, job.stem, settings, error))
        return {ConvertStatus::Failed, error, Fault::file, {}};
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
    return {ConvertStatus::Converted, warnings, Fault::none, std::move(audit)};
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
