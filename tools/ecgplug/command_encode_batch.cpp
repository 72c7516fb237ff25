// ecgplug encode PATH... -o OUTDIR: a record from every signal file, the folders'
// trees mirrored under OUTDIR, as `convert` does the other way: files encode on
// several threads, a bad file is reported and passed over, records that are up
// to date are left alone (a run that stopped picks up where it was), and every
// record appears whole or not at all.
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <span>

#include "command_encode.h"
#include "console.h"
#include "exit_codes.h"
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

using Counts = std::array<std::size_t, 4>;

std::size_t& countOf(Counts& counts, ConvertStatus status) { return counts[static_cast<std::size_t>(status)]; }

// Set by SIGINT and SIGTERM: the workers finish the file in hand and stop.
std::atomic<int> stopSignal{0};

extern "C" void askToStopEncoding(int signal) { stopSignal.store(signal); }

std::string summaryLine(std::size_t files, Counts counts, double seconds, const std::string& stopped) {
    char line[240];
    std::snprintf(line, sizeof line, "ecgplug encode: %s%zu file%s: %zu encoded, %zu up to date, %zu failed",
                  stopped.empty() ? "" : (stopped + ", ").c_str(), files, files == 1 ? "" : "s",
                  countOf(counts, ConvertStatus::Converted), countOf(counts, ConvertStatus::UpToDate),
                  countOf(counts, ConvertStatus::Failed));
    std::string text = line;
    if (const std::size_t notStarted = countOf(counts, ConvertStatus::NotStarted); notStarted > 0 || !stopped.empty())
        text += ", " + std::to_string(notStarted) + " not started";
    std::snprintf(line, sizeof line, " (%.1f s)", seconds);
    return text + line;
}

}  // namespace

int runEncodeBatch(const EncodeOptions& options, const EncodeRequest& request) {
    const auto started = std::chrono::steady_clock::now();
    const fs::path reportPath = options.report.empty() ? fs::path(options.output) / "encode-report.csv"
                                                       : fs::path(options.report);
    std::vector<ConvertJob> jobs = listEncodeJobs(options.inputs, options.output, reportPath);
    if (jobs.empty()) {
        reportError("no signal files to encode (directories are searched for *.csv, *.hea, *.dcm and *.xml)");
        return kExitFileError;
    }
    if (const ConvertJob* input = inputNamedByReport(jobs, reportPath)) {
        reportFileError(reportPath.string(), "is an input of this command (" + input->input + "); not written");
        return kExitUsage;
    }
    std::error_code made;
    fs::create_directories(options.output, made);
    if (made || !fs::is_directory(options.output)) {
        reportFileError(options.output, "cannot make the output folder");
        return kExitFileError;
    }

    stopSignal.store(0);
    auto previousInt = std::signal(SIGINT, askToStopEncoding);
    auto previousTerm = std::signal(SIGTERM, askToStopEncoding);
    const std::string deidLog = encodeDeidLog(options, true);
    ProgressBar progress("encode", jobs.size(), options.progress && jobs.size() > 1, options.forceProgress);
    std::vector<ReportEntry> entries;
    Counts counts{};
    int exitCode = kExitOk;
    std::atomic<bool> stopRun{false};
    std::string stopReason;
    const auto encode = [&](std::size_t index, HostRecord& record) -> Outcome {
        if (stopSignal.load() != 0 || stopRun.load()) return {};
        const ConvertOutcome done = encodeOne(jobs[index], request, options.force, record);
        if (done.stopsRun) stopRun.store(true);
        return {done.status, done.reason, exitCodeFor(done.fault), done.stopsRun, done.audit};
    };
    // A WFDB record's header and signal file, and the record being written.
    constexpr unsigned kFilesPerEncodeWorker = 3;
    const unsigned workers = workerJobs(options.jobs, jobs.size(), kFilesPerEncodeWorker);
    runInOrder<Outcome>(jobs.size(), workers, encode, [&](std::size_t index, const Outcome& outcome) {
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
    std::string error;
    const std::string report = reportText(entries, reportAsJsonLines(reportPath.string()));
    const auto reportBytes = std::span(reinterpret_cast<const unsigned char*>(report.data()), report.size());
    if (!writeWholeFile(reportPath.string(), reportBytes, error, options.force)) {
        reportFileError(reportPath.string(), error);
        exitCode = worseExit(exitCode, kExitFileError);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string stopped = signal != 0 ? "interrupted" : stopReason.empty() ? "" : "stopped";
    if (!options.quiet) std::fprintf(stderr, "%s\n", summaryLine(jobs.size(), counts, seconds, stopped).c_str());
    if (signal != 0) {
        // Dying of the signal tells a calling shell or script that the run was
        // interrupted (status 128 + the signal), once everything is out.
        std::raise(signal);
        return 128 + signal;
    }
    return exitCode;
}

}  // namespace ecgcli
