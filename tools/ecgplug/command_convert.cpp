// ecgplug convert PATH... -o OUTDIR --to FORMAT: every record to WFDB, EDF+,
// CSV, JSON, DICOM or HL7 aECG, the folders' trees mirrored under OUTDIR. Files convert on
// several threads, each with its own RecordContext and WaveBlock; a bad file is
// reported and passed over. Outputs that are up to date are left alone, so a run
// that stopped picks up where it was.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <span>

#include "command_convert.h"
#include "command_deid.h"
#include "console.h"
#include "exit_codes.h"
#include "host/convert_jobs.h"
#include "host/deid_audit.h"
#include "host/ordered_workers.h"
#include "host/pending_file.h"
#include "host_names.h"
#include "progress_bar.h"
#include "record_report.h"

namespace ecgcli {

namespace fs = std::filesystem;

namespace {

struct Outcome {
    ConvertStatus status = ConvertStatus::Failed;
    std::string reason;
    int exitCode = kExitOk;
    bool interrupted = false;  // never started: in the report, not one line each
    nlohmann::json audit;      // the audit line of a de-identified record
};

// Set by SIGINT and SIGTERM: the workers finish the file in hand and stop.
std::atomic<int> stopSignal{0};

extern "C" void askToStop(int signal) { stopSignal.store(signal); }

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

    std::vector<ConvertJob> jobs = listConvertJobs(options.paths, options.outputFolder, options.everyFile);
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
            return {ConvertStatus::Failed, "not converted: the run was interrupted", kExitFileError, true, {}};
        ConvertOutcome done = convertOne(jobs[index], settings, options.force, record);
        return {done.status, done.reason, exitCodeFor(done.fault), false, std::move(done.audit)};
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
        if (!outcome.audit.is_null()) {
            std::string logError;
            if (!appendAuditLines(deidLog, {outcome.audit}, logError)) {
                progress.printLine(deidLog + ": " + logError);
                exitCode = worseExit(exitCode, kExitFileError);
            }
        }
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
