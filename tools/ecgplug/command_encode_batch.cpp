// ecgplug encode PATH... -o OUTDIR: a record from every signal file, the folders'
// trees mirrored under OUTDIR, as `convert` does the other way: files encode on
// several threads, a bad file is reported and passed over, records that are up
// to date are left alone (a run that stopped picks up where it was), and every
// record appears whole or not at all.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "command_encode.h"
#include "batch_run.h"
#include "console.h"
#include "exit_codes.h"
#include "host/pending_file.h"
#include "host_names.h"
#include "record_report.h"

namespace ecgcli {

namespace fs = std::filesystem;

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
        const std::string why = made ? made.message() : std::string("not a folder");
        reportFileError(options.output, "cannot make the output folder: " + why);
        return kExitFileError;
    }
    // A report that cannot be written is found now, not after the last file.
    if (std::string error; !canWriteWholeFile(reportPath.string(), error, options.force)) {
        reportFileError(reportPath.string(), "the report cannot be written: " + error + "; nothing encoded");
        return kExitFileError;
    }
    // What killed runs left in the output folders goes first, once per folder.
    std::set<fs::path> folders;
    for (const ConvertJob& job : jobs) folders.insert(job.folder);
    for (const fs::path& folder : folders) removeDeadPartFiles(folder);

    BatchRun run;
    run.command = "encode";
    run.doneWord = "encoded";
    run.started = started;
    run.report = reportPath;
    run.deidLog = encodeDeidLog(options, true);
    run.jobs = options.jobs;
    run.filesPerWorker = 3;  // a WFDB record's header and signal file, and the record being written
    run.progress = options.progress;
    run.forceProgress = options.forceProgress;
    run.quiet = options.quiet;
    run.force = options.force;
    return runBatch(jobs, run, [&](const ConvertJob& job, HostRecord& record) {
        return encodeOne(job, request, options.force, record);
    });
}

}  // namespace ecgcli
