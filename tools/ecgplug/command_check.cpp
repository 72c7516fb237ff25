// ecgplug check FILE...: is every file a valid record whose waveforms decode?
// Files are decoded on several threads, each with its own RecordContext and
// WaveBlock; verdicts are printed in the order of the files.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "command_check.h"
#include "console.h"
#include "exit_codes.h"
#include "file_walk.h"
#include "progress_bar.h"
#include "record_open.h"

namespace ecgcli {

namespace {

struct Verdict {
    int exitCode = kExitOk;
    std::string problem;  // empty when the file is fine
    Layout layout = Layout::Neither;
};

Verdict checkFile(const WalkedPath& walked, HostRecord& record, const CheckOptions& options) {
    Verdict verdict;
    if (!walked.problem.empty()) return {kExitFileError, walked.problem, Layout::Neither};
    const std::string& path = walked.path;
    const OpenAttempt attempt = tryOpenRecord(path, record);
    if (!attempt.opened) return {attempt.exitCode, attempt.problem, Layout::Neither};
    const RecordProbe& probe = attempt.opened->probe;
    verdict.layout = probe.layout;
    if (!decodeWaveforms(record)) return {kExitBadRecord, "waveforms do not decode", probe.layout};
    if (options.checksum && checksumDiffers(probe)) return {kExitBadRecord, checksumProblem(probe), probe.layout};
    return verdict;
}

// Shared between the workers and the thread that prints.
struct CheckRun {
    const std::vector<WalkedPath>* files = nullptr;
    const CheckOptions* options = nullptr;
    std::vector<Verdict> verdicts;
    std::vector<char> finished;  // per file, guarded by `lock`
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable changed;
};

void work(CheckRun& run) {
    HostRecord record;
    for (;;) {
        const std::size_t index = run.next.fetch_add(1);
        if (index >= run.files->size()) return;
        Verdict verdict = checkFile((*run.files)[index], record, *run.options);
        {
            const std::lock_guard<std::mutex> guard(run.lock);
            run.verdicts[index] = std::move(verdict);
            run.finished[index] = 1;
        }
        run.changed.notify_one();
    }
}

unsigned workerCount(const CheckOptions& options, std::size_t files) {
    unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(files, 1)));
}

}  // namespace

int runCheck(const CheckOptions& options) {
    const std::vector<WalkedPath> files = expandPaths(options.paths, options.everyFile);
    if (files.empty()) {
        reportError("no record files to check (directories are searched for *.rec; see --all-files)");
        return kExitFileError;
    }
    CheckRun run;
    run.files = &files;
    run.options = &options;
    run.verdicts.resize(files.size());
    run.finished.assign(files.size(), 0);

    std::vector<std::thread> workers;
    for (unsigned i = 0; i < workerCount(options, files.size()); ++i) workers.emplace_back(work, std::ref(run));

    ProgressBar progress(files.size(), options.progress && files.size() > 1);
    int exitCode = kExitOk;
    std::size_t bad = 0;
    for (std::size_t printed = 0; printed < files.size(); ++printed) {
        Verdict verdict;
        {
            std::unique_lock<std::mutex> guard(run.lock);
            run.changed.wait(guard, [&] { return run.finished[printed] != 0; });
            verdict = run.verdicts[printed];
        }
        const std::string& path = files[printed].path;
        if (!verdict.problem.empty()) {
            ++bad;
            exitCode = worseExit(exitCode, verdict.exitCode);
            progress.printLine(path + ": " + verdict.problem);
        } else if (options.verbose) {
            progress.printLine(path + ": ok (" + layoutName(verdict.layout) + ")");
        }
        progress.update(printed + 1, bad);
    }
    for (std::thread& worker : workers) worker.join();
    progress.finish();
    if (!options.quiet)
        std::fprintf(stderr, "ecgplug check: %zu file%s, %zu bad\n", files.size(), files.size() == 1 ? "" : "s",
                     bad);
    return exitCode;
}

}  // namespace ecgcli
