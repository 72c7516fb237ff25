// ecgplug convert PATH... -o OUTDIR --to FORMAT: every record to WFDB, EDF+,
// CSV or JSON, the folders' trees mirrored under OUTDIR. Files convert on
// several threads, each with its own RecordContext and WaveBlock; a bad file is
// reported and passed over. Outputs that are up to date are left alone, so a run
// that stopped picks up where it was.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include <sys/stat.h>

#include "command_convert.h"
#include "console.h"
#include "host/convert_content.h"
#include "host/convert_output.h"
#include "host/convert_report.h"
#include "exit_codes.h"
#include "host/file_walk.h"
#include "host/ordered_workers.h"
#include "host/pending_file.h"
#include "record_report.h"
#include "host_names.h"
#include "progress_bar.h"

namespace ecgcli {

namespace fs = std::filesystem;

namespace {

struct Job {
    std::string input;
    fs::path folder;        // where its outputs go
    std::string stem;       // their name without extension
    std::string refusal;    // set when the job must not run (see refuseClashes)
};

struct Outcome {
    ConvertStatus status = ConvertStatus::Failed;
    std::string reason;
    int exitCode = kExitOk;
    bool interrupted = false;  // never started: in the report, not one line each
};

// Set by SIGINT and SIGTERM: the workers finish the file in hand and stop.
std::atomic<int> stopSignal{0};

extern "C" void askToStop(int signal) { stopSignal.store(signal); }

ConvertFormat formatNamed(const std::string& name) {
    if (name == "edf") return ConvertFormat::Edf;
    if (name == "csv") return ConvertFormat::Csv;
    if (name == "json") return ConvertFormat::Json;
    return ConvertFormat::Wfdb;
}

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
std::vector<Job> listJobs(const ConvertOptions& options) {
    std::vector<Job> jobs;
    const fs::path outputFolder(options.outputFolder);
    PlaceResolver placeOf;
    const fs::path outputPlace = placeOf(outputFolder / "x").parent_path();
    for (const std::string& path : options.paths) {
        std::error_code error;
        const bool folder = fs::is_directory(path, error);
        const fs::path walkedPlace = placeOf(fs::path(path) / "x").parent_path();
        const bool outputsInside = folder && walkedPlace != outputPlace && isInside(outputPlace, walkedPlace);
        for (const WalkedPath& walked : expandPaths({path}, options.everyFile)) {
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

using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> identityOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

// Refuses jobs whose outputs would replace an input (by its name, or another
// name of it: a link) or the outputs of an earlier job (two inputs that differ
// only in their extension, say).
void refuseClashes(std::vector<Job>& jobs, const OutputSettings& settings, const fs::path& report) {
    PlaceResolver placeOf;
    std::set<fs::path> inputs;
    std::set<FileIdentity> inputFiles;
    for (const Job& job : jobs) {
        inputs.insert(placeOf(job.input));
        if (const auto identity = identityOf(job.input)) inputFiles.insert(*identity);
    }
    std::map<fs::path, std::string> made;
    made[placeOf(report)] = "the report";
    for (Job& job : jobs) {
        for (const std::string& name : outputNames(job.stem, settings)) {
            const fs::path output = placeOf(job.folder / name);
            const auto existing = identityOf(output);
            if (inputs.count(output) != 0 || (existing && inputFiles.count(*existing) != 0)) {
                job.refusal = "its output " + (job.folder / name).string() + " would replace an input";
                break;
            }
            const auto [place, added] = made.emplace(output, job.input);
            if (!added) {
                job.refusal = "its output " + (job.folder / name).string() + " is already made from " + place->second;
                break;
            }
        }
    }
}

Outcome convertOne(const Job& job, const OutputSettings& settings, bool force, HostRecord& record) {
    if (!job.refusal.empty()) return {ConvertStatus::Failed, job.refusal, kExitFileError};
    if (!force && outputsUpToDate(job.input, job.folder, outputNames(job.stem, settings)))
        return {ConvertStatus::UpToDate, "", kExitOk};
    const ContentAttempt attempt = readRecordContent(job.input, record);
    if (!attempt.content) return {ConvertStatus::Failed, attempt.problem, exitCodeFor(attempt.fault)};
    std::string error;
    if (!writeOutputs(*attempt.content, job.folder, job.stem, settings, error))
        return {ConvertStatus::Failed, error, kExitFileError};
    // Converted, but a damaged record says so in the report, whatever the format.
    std::string warnings;
    for (const std::string& warning : attempt.content->facts.warnings)
        warnings += (warnings.empty() ? "warning: " : "; warning: ") + warning;
    return {ConvertStatus::Converted, warnings, kExitOk};
}

std::string summaryLine(std::size_t files, const std::size_t (&counts)[3], double seconds) {
    char line[200];
    std::snprintf(line, sizeof line, "ecgplug convert: %zu file%s: %zu converted, %zu up to date, %zu failed (%.1f s",
                  files, files == 1 ? "" : "s", counts[0], counts[1], counts[2], seconds);
    std::string text = line;
    if (counts[0] > 0 && seconds > 0) {
        std::snprintf(line, sizeof line, ", %.1f records/s", static_cast<double>(counts[0]) / seconds);
        text += line;
    }
    return text + ")";
}

// The input the report would replace (by its name or another name of it), or
// nothing: a report is written whole over whatever file it names.
const Job* inputNamedByReport(const std::vector<Job>& jobs, const fs::path& report) {
    PlaceResolver placeOf;
    const fs::path place = placeOf(report);
    const auto identity = identityOf(report);
    for (const Job& job : jobs)
        if (placeOf(job.input) == place || (identity && identityOf(job.input) == identity)) return &job;
    return nullptr;
}

}  // namespace

int runConvert(const ConvertOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    OutputSettings settings;
    settings.format = formatNamed(options.format);
    settings.referenceRecord = options.referenceRecord;
    const fs::path reportPath = options.report.empty() ? fs::path(options.outputFolder) / "convert-report.csv"
                                                       : fs::path(options.report);

    std::vector<Job> jobs = listJobs(options);
    if (jobs.empty()) {
        reportError("no record files to convert (directories are searched for *.rec; see --all-files)");
        return kExitFileError;
    }
    if (const Job* input = inputNamedByReport(jobs, reportPath)) {
        reportFileError(reportPath.string(), "is an input of this command (" + input->input + "); not written");
        return kExitUsage;
    }
    std::error_code made;
    fs::create_directories(options.outputFolder, made);
    if (made || !fs::is_directory(options.outputFolder)) {
        reportFileError(options.outputFolder, "cannot make the output folder");
        return kExitFileError;
    }
    refuseClashes(jobs, settings, reportPath);

    stopSignal.store(0);
    auto previousInt = std::signal(SIGINT, askToStop);
    auto previousTerm = std::signal(SIGTERM, askToStop);

    ProgressBar progress(jobs.size(), options.progress && jobs.size() > 1);
    std::vector<ReportEntry> entries;
    std::size_t counts[3] = {0, 0, 0};
    int exitCode = kExitOk;
    const auto convert = [&](std::size_t index, HostRecord& record) -> Outcome {
        if (stopSignal.load() != 0)
            return {ConvertStatus::Failed, "not converted: the run was interrupted", kExitFileError, true};
        return convertOne(jobs[index], settings, options.force, record);
    };
    runInOrder<Outcome>(jobs.size(), options.jobs, convert, [&](std::size_t index, const Outcome& outcome) {
        ++counts[static_cast<int>(outcome.status)];
        if (outcome.status == ConvertStatus::Failed) {
            exitCode = worseExit(exitCode, outcome.exitCode);
            if (!outcome.interrupted) progress.printLine(jobs[index].input + ": " + outcome.reason);
        } else if (!outcome.reason.empty()) {
            progress.printLine(jobs[index].input + ": " + outcome.reason);
        }
        entries.push_back({jobs[index].input, outcome.status, outcome.reason});
        progress.update(index + 1, counts[2]);
    });
    progress.finish();
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);

    std::string error;
    const std::string report = reportText(entries, reportAsJsonLines(reportPath.string()));
    // The report is an output like any other: "-" is standard output, a device
    // or a FIFO is written in place, a read-only file is kept unless --force.
    const auto reportBytes = std::span(reinterpret_cast<const unsigned char*>(report.data()), report.size());
    if (!writeWholeFile(reportPath.string(), reportBytes, error, options.force)) {
        reportFileError(reportPath.string(), error);
        exitCode = worseExit(exitCode, kExitFileError);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!options.quiet) std::fprintf(stderr, "%s\n", summaryLine(jobs.size(), counts, seconds).c_str());
    if (const int signal = stopSignal.load(); signal != 0) std::raise(signal);
    return exitCode;
}

}  // namespace ecgcli
