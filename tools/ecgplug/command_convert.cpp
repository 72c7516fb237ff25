// ecgplug convert PATH... -o OUTDIR --to FORMAT: every record to WFDB, EDF+,
// CSV, JSON, DICOM or HL7 aECG, the folders' trees mirrored under OUTDIR. Files convert on
// several threads, each with its own RecordContext and WaveBlock; a bad file is
// reported and passed over. Outputs that are up to date are left alone, so a run
// that stopped picks up where it was.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "command_convert.h"
#include "batch_run.h"
#include "command_deid.h"
#include "console.h"
#include "exit_codes.h"
#include "host/convert_jobs.h"
#include "host/convert_output.h"
#include "host/pending_file.h"
#include "host_names.h"
#include "record_report.h"

namespace ecgcli {

namespace fs = std::filesystem;

namespace {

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

    BatchRun run;
    run.started = started;
    run.report = reportPath;
    run.deidLog = deidLog;
    run.jobs = options.jobs;
    run.filesPerWorker = kFilesPerConvertWorker;
    run.progress = options.progress;
    run.forceProgress = options.forceProgress;
    run.quiet = options.quiet;
    run.force = options.force;
    return runBatch(jobs, run, [&](const ConvertJob& job, HostRecord& record) {
        return convertOne(job, settings, options.force, record);
    });
}

}  // namespace ecgcli
