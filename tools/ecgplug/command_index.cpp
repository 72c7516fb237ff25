// ecgplug index: the host layer's index of record files, written as CSV or
// JSON lines, whole or not at all.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "command_index.h"
#include "console.h"
#include "exit_codes.h"
#include "host/file_walk.h"
#include "host/index_table.h"
#include "host/pending_file.h"
#include "host/record_index.h"
#include "progress_bar.h"
#include "worker_jobs.h"
#include "host_names.h"

namespace ecgcli {

int runIndex(const IndexOptions& options) {
    const std::vector<WalkedPath> files = expandPaths(options.paths, options.everyFile);
    if (files.empty()) {
        reportError("no record files to index (directories are searched for *.rec; see --all-files)");
        return kExitFileError;
    }
    // An output that is also an input would be replaced by its own index, so the run stops before
    // anything is read or written. Standard output cannot clash.
    for (const WalkedPath& file : files) {
        if (options.output != "-" && sameFile(options.output, file.path)) {
            reportFileError(options.output, "is an input of this command; not written");
            return kExitUsage;
        }
    }
    // Left empty without resume or with standard output, which means every file is indexed anew. A
    // failed read may have left some rows behind, so they are cleared as well.
    PreviousIndex previous;
    if (options.resume && options.output != "-") {
        std::string error;
        if (!readIndexFile(options.output, previous, error)) {
            reportFileError(options.output, error + "; indexing every file again");
            previous.clear();
        }
    }

    ProgressBar progress("index", files.size(), options.progress && files.size() > 1, options.forceProgress);
    // The file read and the index being written.
    constexpr unsigned kFilesPerIndexWorker = 2;
    const IndexRun run = buildIndex(files, workerJobs(options.jobs, files.size(), kFilesPerIndexWorker), previous, [&](std::size_t done, std::size_t) {
        progress.update(done, 0);
    });
    progress.finish();
    std::size_t bad = 0;
    // Looked up once, since the column's place is the same in every row.
    const std::size_t status = indexColumn("status");
    for (const IndexRow& row : run.rows)
        if (row[status] != "ok") ++bad;

    // The whole index is built in memory first, and the old one was read further up, so replacing
    // the output here loses nothing still needed.
    const std::string text = options.json ? indexJsonLines(run.rows) : indexCsv(run.rows);
    if (options.output == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::string error;
        const auto bytes = std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        if (!writeWholeFile(options.output, bytes, error, options.force)) {
            reportFileError(options.output, error);
            return kExitFileError;
        }
    }
    // On standard error, so that an index piped from standard output holds only rows.
    if (!options.quiet)
        std::fprintf(stderr, "ecgplug index: %zu file%s, %zu kept from the previous index, %zu not good records\n",
                     files.size(), files.size() == 1 ? "" : "s", run.kept, bad);
    // Bad files are rows, not failures: 3 unreadable files out of 10 still give kExitOk, with the
    // 3 counted in the summary.
    return kExitOk;
}

}  // namespace ecgcli
