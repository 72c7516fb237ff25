// ecgplug encode PATH... -o OUTDIR: a record from every signal file, the folders'
// trees mirrored under OUTDIR, as `convert` does the other way: files encode on
// several threads, a bad file is reported and passed over, records that are up
// to date are left alone (a run that stopped picks up where it was), and every
// record appears whole or not at all.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <span>

#include "command_encode.h"
#include "console.h"
#include "exit_codes.h"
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
};

// Set by SIGINT and SIGTERM: the workers finish the file in hand and stop.
std::atomic<int> stopSignal{0};

extern "C" void askToStopEncoding(int signal) { stopSignal.store(signal); }

std::string summaryLine(std::size_t files, const std::size_t (&counts)[3], double seconds) {
    char line[200];
    std::snprintf(line, sizeof line, "ecgplug encode: %zu file%s: %zu encoded, %zu up to date, %zu failed (%.1f s)",
                  files, files == 1 ? "" : "s", counts[0], counts[1], counts[2], seconds);
    return line;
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
    ProgressBar progress(jobs.size(), options.progress && jobs.size() > 1);
    std::vector<ReportEntry> entries;
    std::size_t counts[3] = {0, 0, 0};
    int exitCode = kExitOk;
    const auto encode = [&](std::size_t index, HostRecord& record) -> Outcome {
        if (stopSignal.load() != 0)
            return {ConvertStatus::Failed, "not encoded: the run was interrupted", kExitFileError, true};
        const ConvertOutcome done = encodeOne(jobs[index], request, options.force, record);
        return {done.status, done.reason, exitCodeFor(done.fault)};
    };
    runInOrder<Outcome>(jobs.size(), options.jobs, encode, [&](std::size_t index, const Outcome& outcome) {
        ++counts[static_cast<int>(outcome.status)];
        if (outcome.status == ConvertStatus::Failed) exitCode = worseExit(exitCode, outcome.exitCode);
        if (!outcome.reason.empty() && !outcome.interrupted) progress.printLine(jobs[index].input + ": " + outcome.reason);
        entries.push_back({jobs[index].input, outcome.status, outcome.reason});
        progress.update(index + 1, counts[2]);
    });
    progress.finish();
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);

    std::string error;
    const std::string report = reportText(entries, reportAsJsonLines(reportPath.string()));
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
