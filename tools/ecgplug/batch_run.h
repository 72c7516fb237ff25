// The run that convert and batch encode share: jobs on workers in their order,
// a line per failed file, progress, the first full disk or exhausted memory
// stopping what has not started, SIGINT and SIGTERM telling an interrupted run
// apart (it dies of the signal once everything is out), a report, the audit
// log of de-identified outputs, and a summary.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/convert_jobs.h"
#include "host/host_record.h"

namespace ecgcli {

struct BatchRun {
    const char* command = "convert";  // names the run: "ecgplug convert: ..."
    const char* doneWord = "converted";
    std::filesystem::path report;
    std::string deidLog;              // where audit lines go, when outcomes carry them
    unsigned jobs = 0;                // asked for; 0: one per core
    unsigned filesPerWorker = 3;      // files one worker holds open at once
    bool progress = true;
    bool forceProgress = false;
    bool quiet = false;
    bool force = false;               // the report replaces a read-only file
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

using BatchJob = std::function<ecgplug::host::ConvertOutcome(const ecgplug::host::ConvertJob&,
                                                             ecgplug::host::HostRecord&)>;

// Runs `one` for every job as `run` says; the worst exit code.
int runBatch(const std::vector<ecgplug::host::ConvertJob>& jobs, const BatchRun& run, const BatchJob& one);

}  // namespace ecgcli
