// ecgplug convert PATH... -o OUTDIR --to FORMAT: every record to WFDB, EDF+,
// CSV, JSON, DICOM or HL7 aECG, the folders' trees mirrored under OUTDIR. Files convert on
// several threads, each with its own RecordContext and WaveBlock; a bad file is
// reported and passed over. Outputs that are up to date are left alone, so a run
// that stopped picks up where it was.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <span>

#include "command_convert.h"
#include "command_deid.h"
#include "console.h"
#include "exit_codes.h"
#include "host/convert_jobs.h"
#include "host/convert_output.h"
#include "host/deid_audit.h"
#include "host/ordered_workers.h"
#include "host/pending_file.h"
#include "host_names.h"
#include "progress_bar.h"
#include "record_report.h"
#include "worker_jobs.h"

namespace ecgcli {

namespace fs = std::filesystem;

namespace {

struct Outcome {
    ConvertStatus status = ConvertStatus::NotStarted;
    std::string reason;
    int exitCode = kExitOk;
    bool stopsRun = false;  // the disk is full or memory ran out: start nothing more
    nlohmann::json audit;   // the audit line of a de-identified record
};

// Set by SIGINT and SIGTERM: the workers finish the file in hand and stop.
std::atomic<int> stopSignal{0};

extern "C" void askToStop(int signal) { stopSignal.store(signal); }

// Converted, up to date, failed, not started: counted apart.
using Counts = std::array<std::size_t, 4>;

std::size_t& countOf(Counts& counts, ConvertStatus status) { return counts[static_cast<std::size_t>(status)]; }

std::string summaryLine(std::size_t files, Counts counts, double seconds, const std::string& stopped) {
    char line[240];
    std::snprintf(line, sizeof line, "ecgplug convert: %s%zu file%s: %zu converted, %zu up to date, %zu failed",
                  stopped.empty() ? "" : (stopped + ", ").c_str(), files, files == 1 ? "" : "s",
                  countOf(counts, ConvertStatus::Converted), countOf(counts, ConvertStatus::UpToDate),
                  countOf(counts, ConvertStatus::Failed));
    std::string text = line;
    if (const std::size_t notStarted = countOf(counts, ConvertStatus::NotStarted); notStarted > 0 || !stopped.empty())
        text += ", " + std::to_string(notStarted) + " not started";
    std::snprintf(line, sizeof line, " (%.1f s", seconds);
    text += line;
    if (countOf(counts, ConvertStatus::Converted) > 0 && seconds > 0) {
        std::snprintf(line, sizeof line, ", %.1f records/s",
                      static_cast<double>(countOf(counts, ConvertStatus::Converted)) / seconds);
        text += line;
    }
    return text + ")";
}

// The report is an output like any other: "-" is standard output, a device
// or a FIFO is written in place, a read-only file is kept unless --force.
bool writeReport(const fs::path& reportPath, const std::vector<ReportEntry>& entries, bool force) {
    std::string error;
    const std::string report = reportText(entries, reportAsJsonLines(reportPath.string()));
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(report.data()), report.size());
    if (writeWholeFile(reportPath.string(), bytes, error, force)) return true;
    reportOutputError(reportPath.string(), error);
    return false;
}

// Files one worker holds open at once: the input, an output and its folder.
constexpr unsigned kFilesPerConvertWorker = 3;

}  // namespace

int runConvert(const ConvertOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    OutputSettings settings;
    settings.format = convertFormatNamed(options.format).value_or(ConvertFormat::Wfdb);
    settings.referenceRecord = options.referenceRecord;
    std::optional<DeidSettings> deid;
    if (options.deidKey) {
        int refused = kExitOk;
        deid = deidSettingsFrom(*options.deidKey, options.deidKeep, refused);
        if (!deid) return refused;
        settings.deid = &*deid;
    }
    const std::string deidLog =
        options.deidLog.empty() ? (fs::path(options.outputFolder) / "deid-log.jsonl").string() : options.deidLog;
    const fs::path reportPath = options.report.empty() ? fs::path(options.outputFolder) / "convert-report.csv"
                                                       : fs::path(options.report);

    const bool standardInput = std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end();
    if (standardInput && options.inputName.empty()) {
        reportError("standard input (-) has no name for its outputs: give one with --name NAME");
        return kExitUsage;
    }
    std::vector<ConvertJob> jobs = listConvertJobs(options.paths, options.outputFolder, options.everyFile);
    for (ConvertJob& job : jobs)
        if (job.input == "-") job.stem = options.inputName;
    if (jobs.empty()) {
        reportError("no record files to convert (directories are searched for *.rec; see --all-files)");
        return kExitFileError;
    }
    if (const ConvertJob* input = inputNamedByReport(jobs, reportPath)) {
        reportFileError(reportPath.string(), "is an input of this command (" + input->input + "); not written");
        return kExitUsage;
    }
    std::error_code made;
    fs::create_directories(options.outputFolder, made);
    if (made || !fs::is_directory(options.outputFolder)) {
        const std::string why = made ? made.message() : std::string("not a folder");
        reportFileError(options.outputFolder, "cannot make the output folder: " + why);
        return kExitFileError;
    }
    // A report that cannot be written is found now, not after the last file.
    if (std::string error; !canWriteWholeFile(reportPath.string(), error, options.force)) {
        reportFileError(reportPath.string(), "the report cannot be written: " + error + "; nothing converted");
        return kExitFileError;
    }
    refuseClashes(jobs, settings, reportPath);
    // What killed runs left in the output folders goes first, once per folder.
    std::set<fs::path> folders;
    for (const ConvertJob& job : jobs) folders.insert(job.folder);
    for (const fs::path& folder : folders) removeDeadPartFiles(folder);

    stopSignal.store(0);
    auto previousInt = std::signal(SIGINT, askToStop);
    auto previousTerm = std::signal(SIGTERM, askToStop);

    ProgressBar progress("convert", jobs.size(), options.progress && jobs.size() > 1, options.forceProgress);
    std::vector<ReportEntry> entries;
    Counts counts{};
    int exitCode = kExitOk;
    std::atomic<bool> stopRun{false};
    std::string stopReason;
    const auto convert = [&](std::size_t index, HostRecord& record) -> Outcome {
        if (stopSignal.load() != 0 || stopRun.load()) return {};
        ConvertOutcome done = convertOne(jobs[index], settings, options.force, record);
        if (done.stopsRun) stopRun.store(true);
        return {done.status, done.reason, exitCodeFor(done.fault), done.stopsRun, std::move(done.audit)};
    };
    const unsigned workers = workerJobs(options.jobs, jobs.size(), kFilesPerConvertWorker);
    runInOrder<Outcome>(jobs.size(), workers, convert, [&](std::size_t index, const Outcome& outcome) {
        ++countOf(counts, outcome.status);
        if (outcome.status == ConvertStatus::NotStarted) {
            entries.push_back({jobs[index].input, outcome.status,
                               stopSignal.load() != 0 ? "not started: the run was interrupted"
                                                      : "not started: the run stopped before it"});
            return;
        }
        if (outcome.status == ConvertStatus::Failed) exitCode = worseExit(exitCode, outcome.exitCode);
        if (!outcome.reason.empty()) progress.printLine(jobs[index].input + ": " + outcome.reason);
        if (outcome.stopsRun && stopReason.empty()) stopReason = outcome.reason;
        entries.push_back({jobs[index].input, outcome.status, outcome.reason});
        if (!outcome.audit.is_null()) {
            std::string logError;
            if (!appendAuditLines(deidLog, {outcome.audit}, logError)) {
                progress.printLine(deidLog + ": " + logError);
                exitCode = worseExit(exitCode, kExitFileError);
            }
        }
        progress.update(index + 1, countOf(counts, ConvertStatus::Failed), countOf(counts, ConvertStatus::UpToDate));
    });
    progress.finish();
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);

    const int signal = stopSignal.load();
    const std::size_t notStarted = countOf(counts, ConvertStatus::NotStarted);
    if (signal == 0 && !stopReason.empty())
        reportError("stopped at the first file that met this (" + stopReason + "): " + std::to_string(notStarted) +
                    " file" + (notStarted == 1 ? "" : "s") + " not started");
    if (signal == 0 && notStarted > 0) exitCode = worseExit(exitCode, kExitFileError);
    if (!writeReport(reportPath, entries, options.force)) exitCode = worseExit(exitCode, kExitFileError);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string stopped = signal != 0 ? "interrupted" : stopReason.empty() ? "" : "stopped";
    if (!options.quiet) std::fprintf(stderr, "%s\n", summaryLine(jobs.size(), counts, seconds, stopped).c_str());
    if (signal != 0) {
        // Dying of the signal tells a calling shell or script that the run was
        // interrupted (status 128 + the signal), once everything is out.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) reportStandardOutputLost();
        std::raise(signal);
        return 128 + signal;
    }
    return exitCode;
}

}  // namespace ecgcli
