// ecgplug check FILE...: is every file a valid record whose waveforms decode?
// Files are decoded on several threads, each with its own RecordContext and
// WaveBlock; verdicts are printed in the order of the files.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "command_check.h"
#include "console.h"
#include "exit_codes.h"
#include "host/file_walk.h"
#include "host/ordered_workers.h"
#include "host/record_check.h"
#include "progress_bar.h"
#include "record_report.h"
#include "worker_jobs.h"
#include "host_names.h"

namespace ecgcli {

namespace {

struct Verdict {
    int exitCode = kExitOk;
    std::string problem;  // empty when the file is fine
    Layout layout = Layout::Neither;
};

Verdict checkFile(const WalkedPath& walked, HostRecord& record, const CheckOptions& options) {
    try {
        const RecordCheck found = checkRecordFile(walked, record, options.checksum);
        return {exitCodeFor(found.fault), found.problem, found.layout};
    } catch (const std::bad_alloc&) {
        return {kExitNoMemory, "not enough memory"};
    }
}

// Files one worker holds open at once.
constexpr unsigned kFilesPerCheckWorker = 1;

}  // namespace

int runCheck(const CheckOptions& options) {
    const std::vector<WalkedPath> files = expandPaths(options.paths, options.everyFile);
    if (files.empty()) {
        reportError("no record files to check (directories are searched for *.rec; see --all-files)");
        return kExitFileError;
    }
    ProgressBar progress("check", files.size(), options.progress && files.size() > 1, options.forceProgress);
    int exitCode = kExitOk;
    std::size_t bad = 0;
    runInOrder<Verdict>(
        files.size(), workerJobs(options.jobs, files.size(), kFilesPerCheckWorker),
        [&](std::size_t index, HostRecord& record) { return checkFile(files[index], record, options); },
        [&](std::size_t index, const Verdict& verdict) {
            const std::string& path = files[index].path;
            if (!verdict.problem.empty()) {
                ++bad;
                exitCode = worseExit(exitCode, verdict.exitCode);
                progress.printLine(path + ": " + verdict.problem);
            } else if (options.verbose) {
                progress.printLine(path + ": ok (" + layoutName(verdict.layout) + ")");
            }
            progress.update(index + 1, bad);
        });
    progress.finish();
    if (!options.quiet)
        std::fprintf(stderr, "ecgplug check: %zu file%s, %zu bad\n", files.size(), files.size() == 1 ? "" : "s",
                     bad);
    return exitCode;
}

}  // namespace ecgcli
