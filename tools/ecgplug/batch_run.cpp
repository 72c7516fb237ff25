/*
 * Runs a list of convert jobs on workers and gathers their results in job order. Each worker turns
 * its job into an Outcome, and a second callback turns outcomes into counts, report entries,
 * printed lines, audit lines and a running worst exit code. Two atomic flags, one set by a signal
 * and one by an outcome that stops the run, make workers hand back untouched jobs as not started.
 * Only after the workers are done come the report, the summary and, if a signal was caught, the
 * raising of that signal again.
 */
#include "batch_run.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <span>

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

namespace {

// What a worker hands to the in-order callback. The defaults matter: an Outcome built from {}
// means the job was never begun, and a null audit means there is no line to log.
struct Outcome {
    ConvertStatus status = ConvertStatus::NotStarted;
    std::string reason;
    int exitCode = kExitOk;
    bool stopsRun = false;  // the disk is full or memory ran out: start nothing more
    nlohmann::json audit;   // the audit line of a de-identified record
};

// Set by SIGINT and SIGTERM: the workers finish the file in hand and stop.
std::atomic<int> stopSignal{0};

// A handler can interrupt code at any point, so it does no more than store the number; the workers
// poll it between files.
extern "C" void askToStop(int signal) { stopSignal.store(signal); }

// Done, up to date, failed, not started: counted apart.
using Counts = std::array<std::size_t, 4>;

// The status's numeric value is the index, so the enumerators have to stay within 0 to 3; a
// further status needs a larger Counts.
std::size_t& countOf(Counts& counts, ConvertStatus status) { return counts[static_cast<std::size_t>(status)]; }

std::string summaryLine(const BatchRun& run, std::size_t files, Counts counts, double seconds,
                        const std::string& stopped) {
    char line[240];
    std::snprintf(line, sizeof line, "ecgplug %s: %s%zu file%s: %zu %s, %zu up to date, %zu failed", run.command,
                  stopped.empty() ? "" : (stopped + ", ").c_str(), files, files == 1 ? "" : "s",
                  countOf(counts, ConvertStatus::Converted), run.doneWord, countOf(counts, ConvertStatus::UpToDate),
                  countOf(counts, ConvertStatus::Failed));
    std::string text = line;
    // A run that was cut short states this number even when it is 0; a complete run leaves it out.
    if (const std::size_t notStarted = countOf(counts, ConvertStatus::NotStarted); notStarted > 0 || !stopped.empty())
        text += ", " + std::to_string(notStarted) + " not started";
    std::snprintf(line, sizeof line, " (%.1f s", seconds);
    text += line;
    // The rate covers converted files only, and both tests keep a division by zero or a
    // meaningless "0.0 records/s" out of the line.
    if (countOf(counts, ConvertStatus::Converted) > 0 && seconds > 0) {
        std::snprintf(line, sizeof line, ", %.1f records/s",
                      static_cast<double>(countOf(counts, ConvertStatus::Converted)) / seconds);
        text += line;
    }
    return text + ")";
}

// The report is an output like any other: "-" is standard output, a device
// or a FIFO is written in place, a read-only file is kept unless --force.
bool writeReport(const std::filesystem::path& reportPath, const std::vector<ReportEntry>& entries, bool force) {
    std::string error;
    const std::string report = reportText(entries, reportAsJsonLines(reportPath.string()));
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(report.data()), report.size());
    if (writeWholeFile(reportPath.string(), bytes, error, force)) return true;
    reportOutputError(reportPath.string(), error);
    return false;
}

}  // namespace

int runBatch(const std::vector<ConvertJob>& jobs, const BatchRun& run, const BatchJob& one) {
    // Cleared before the handlers go in: a number left from an earlier run would make every job
    // here come back as not started.
    stopSignal.store(0);
    auto previousInt = std::signal(SIGINT, askToStop);
    auto previousTerm = std::signal(SIGTERM, askToStop);

    ProgressBar progress(run.command, jobs.size(), run.progress && jobs.size() > 1, run.forceProgress);
    std::vector<ReportEntry> entries;
    Counts counts{};
    int exitCode = kExitOk;
    std::atomic<bool> stopRun{false};
    std::string stopReason;
    const auto work = [&](std::size_t index, HostRecord& record) -> Outcome {
        // Checked before the job begins and not during it, so a file in hand is finished. The
        // empty Outcome reads as NotStarted.
        if (stopSignal.load() != 0 || stopRun.load()) return {};
        ConvertOutcome done = one(jobs[index], record);
        if (done.stopsRun) stopRun.store(true);
        return {done.status, done.reason, exitCodeFor(done.fault), done.stopsRun, std::move(done.audit)};
    };
    const unsigned workers = workerJobs(run.jobs, jobs.size(), run.filesPerWorker);
    // This callback changes counts, entries and exitCode without a lock, and passes index + 1 as
    // the number done, so it depends on being called for one outcome at a time, in job order.
    runInOrder<Outcome>(jobs.size(), workers, work, [&](std::size_t index, const Outcome& outcome) {
        ++countOf(counts, outcome.status);
        if (outcome.status == ConvertStatus::NotStarted) {
            entries.push_back({jobs[index].input, outcome.status,
                               stopSignal.load() != 0 ? "not started: the run was interrupted"
                                                      : "not started: the run stopped before it"});
            return;
        }
        if (outcome.status == ConvertStatus::Failed) exitCode = worseExit(exitCode, outcome.exitCode);
        if (!outcome.reason.empty()) progress.printLine(jobs[index].input + ": " + outcome.reason);
        // The first stopping outcome in job order gives the reason; several workers may meet the
        // same full disk.
        if (outcome.stopsRun && stopReason.empty()) stopReason = outcome.reason;
        entries.push_back({jobs[index].input, outcome.status, outcome.reason});
        if (!outcome.audit.is_null()) {
            std::string logError;
            // The job has already been counted by its status, so a lost audit line shows in the
            // printed line and the exit code, not in the failed count.
            if (!appendAuditLines(run.deidLog, {outcome.audit}, logError)) {
                progress.printLine(run.deidLog + ": " + logError);
                exitCode = worseExit(exitCode, kExitFileError);
            }
        }
        progress.update(index + 1, countOf(counts, ConvertStatus::Failed), countOf(counts, ConvertStatus::UpToDate));
    });
    progress.finish();
    // Put back before the signal is raised again below, so that it reaches the caller's handling
    // and not askToStop.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);

    const int signal = stopSignal.load();
    const std::size_t notStarted = countOf(counts, ConvertStatus::NotStarted);
    if (signal == 0 && !stopReason.empty())
        reportError("stopped at the first file that met this (" + stopReason + "): " + std::to_string(notStarted) +
                    " file" + (notStarted == 1 ? "" : "s") + " not started");
    // Files left undone make a stopped run fail. After a signal the exit code is not used, as the
    // signal itself tells the outcome.
    if (signal == 0 && notStarted > 0) exitCode = worseExit(exitCode, kExitFileError);
    // Written for interrupted runs too, with the files that were not started among its entries.
    if (!writeReport(run.report, entries, run.force)) exitCode = worseExit(exitCode, kExitFileError);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
    const std::string stopped = signal != 0 ? "interrupted" : stopReason.empty() ? "" : "stopped";
    if (!run.quiet) std::fprintf(stderr, "%s\n", summaryLine(run, jobs.size(), counts, seconds, stopped).c_str());
    if (signal != 0) {
        // Dying of the signal tells a calling shell or script that the run was
        // interrupted (status 128 + the signal), once everything is out.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) reportStandardOutputLost();
        // If the restored handling ignores the signal or returns from it, the process is still
        // alive and the next line gives the same status by hand: 130 for SIGINT, which is 2.
        std::raise(signal);
        return 128 + signal;
    }
    return exitCode;
}

}  // namespace ecgcli
