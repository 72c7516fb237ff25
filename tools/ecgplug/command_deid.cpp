// ecgplug deid --key KEYFILE PATH... -o OUTDIR | --in-place: each record's
// names, ids, dates and free texts replaced as the policy says, through the
// write items, the waveforms untouched; one audit line per file. Outputs are
// the record's own bytes (an "HDR" prefix and bytes behind the record, which no
// host reads, are not carried over) and appear whole or not at all.
// ecgplug deid --verify LOG: every output the log names still has its SHA-256.
#include "command_deid.h"

#include <cstdio>
#include <filesystem>

#include "console.h"
#include "exit_codes.h"
#include "host/convert_jobs.h"
#include "host/deid_audit.h"
#include "host/deid_file.h"
#include "host/deid_record.h"
#include "host/keyed_hash.h"
#include "host_names.h"
#include "record_report.h"

namespace ecgcli {

namespace fs = std::filesystem;

namespace {

// equivalent needs both files to exist, and an output often does not yet; then the two paths are
// compared after links and dots in their existing parts are resolved.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// Problems go to standard output and the summary to standard error, so the list can be piped on
// its own. With 10 outputs and 2 problems the summary says 8 match.
int verifyLog(const DeidOptions& options) {
    AuditCheck check;
    std::string error;
    // False means the log itself could not be gone through; outputs that do not match come back in
    // check.problems and give kExitBadRecord instead.
    if (!verifyAuditLog(options.verify, check, error)) {
        reportFileError(options.verify, error);
        return kExitFileError;
    }
    for (const std::string& problem : check.problems) std::printf("%s\n", problem.c_str());
    if (!options.quiet)
        std::fprintf(stderr, "ecgplug deid --verify: %zu output%s, %zu match%s the log\n", check.files,
                     check.files == 1 ? "" : "s", check.files - check.problems.size(),
                     check.files - check.problems.size() == 1 ? "es" : "");
    return check.problems.empty() ? kExitOk : kExitBadRecord;
}

// A planned input and output pair. A refusal that is not empty makes deidOne report it and leave
// the files alone, so refused files still count as failed.
struct DeidTarget {
    std::string input;
    std::string output;
    std::string refusal;
};

std::vector<DeidTarget> targetsOf(const DeidOptions& options) {
    std::vector<DeidTarget> targets;
    if (options.inPlace) {
        // The "." only fills the output folder argument: in place, the input is its own output and
        // the job's folder and stem are not used.
        for (const ConvertJob& job : listConvertJobs(options.paths, ".", options.everyFile))
            targets.push_back({job.input, job.input, job.refusal});
        return targets;
    }
    for (const ConvertJob& job : listConvertJobs(options.paths, options.outputFolder, options.everyFile)) {
        // The extension comes from the input, as the output is again a record: stem "r1" from
        // "a/r1.rec" gives "r1.rec" in the job's folder.
        const std::string output = (job.folder / (job.stem + fs::path(job.input).extension().string())).string();
        std::string refusal = job.refusal;
        // A refusal that listConvertJobs already gave is kept, as it is the earlier reason.
        if (refusal.empty() && sameFile(job.input, output)) refusal = "its output would replace the input (see --in-place)";
        targets.push_back({job.input, output, refusal});
    }
    return targets;
}

// One file: de-identified and saved, its audit line appended. The exit code.
int deidOne(const DeidTarget& target, const DeidOptions& options, const DeidSettings& settings,
            const std::string& logPath) {
    if (!target.refusal.empty()) {
        reportFileError(target.input, target.refusal);
        return kExitFileError;
    }
    HostRecord record;
    const DeidFileOutcome outcome =
        deidFile(target.input, target.output, settings, !options.noBackup, options.force, record);
    if (!outcome.done) {
        reportFileError(outcome.problemFile, outcome.problem);
        return exitCodeFor(outcome.fault);
    }
    std::string error;
    // Logged after the file is saved, since the audit line comes with the outcome. If this fails
    // the output stays, but the file counts as failed and its "->" line is not printed.
    if (!appendAuditLines(logPath, {outcome.audit}, error)) {
        reportFileError(logPath, error);
        return kExitFileError;
    }
    std::printf("%s -> %s\n", target.input.c_str(), target.output.c_str());
    return kExitOk;
}

}  // namespace

// Shared with runConvert. An empty result means the reason was already reported and exitCode set;
// on success exitCode is left as it was.
std::optional<DeidSettings> deidSettingsFrom(const std::string& keyFile, const std::vector<std::string>& keep,
                                             int& exitCode) {
    if (keyFile.empty()) {
        reportError("de-identification needs --key KEYFILE (a file of at least 16 secret bytes, mode 0600); "
                    "there is no default key");
        exitCode = kExitUsage;
        return std::nullopt;
    }
    std::string error;
    auto key = readKeyFile(keyFile, error);
    if (!key) {
        reportFileError(keyFile, error);
        exitCode = kExitUsage;
        return std::nullopt;
    }
    DeidSettings settings{std::move(*key), {}};
    for (const std::string& text : keep) {
        // One text that may not be kept refuses the whole run, so that no file is written under a
        // policy other than the one asked for.
        const auto code = keepableText(text, error);
        if (!code) {
            reportError(error);
            exitCode = kExitUsage;
            return std::nullopt;
        }
        settings.keep.insert(*code);
    }
    return settings;
}

int runDeid(const DeidOptions& options) {
    // Verifying needs neither paths nor key, so it comes before the tests that demand them, and
    // other modes' options are ignored.
    if (!options.verify.empty()) return verifyLog(options);
    if (options.paths.empty()) {
        reportError("deid: give the record files (or folders) to de-identify");
        return kExitUsage;
    }
    // True when both were given (true == true) and when neither was (false == false), so exactly
    // one has to be chosen.
    if (options.inPlace == !options.outputFolder.empty()) {
        reportError("deid: give either -o OUTDIR or --in-place");
        return kExitUsage;
    }
    // The default log lies in the output folder, which a run in place does not have.
    if (options.inPlace && options.log.empty()) {
        reportError("deid --in-place: give --log FILE for the audit log");
        return kExitUsage;
    }
    int exitCode = kExitOk;
    // The key and kept texts are settled before the output folder is made, so a mistake in them
    // leaves nothing on disk.
    const auto settings = deidSettingsFrom(options.keyFile, options.keep, exitCode);
    if (!settings) return exitCode;
    if (!options.inPlace) {
        std::error_code made;
        fs::create_directories(options.outputFolder, made);
        if (made || !fs::is_directory(options.outputFolder)) {
            reportFileError(options.outputFolder, "cannot make the output folder");
            return kExitFileError;
        }
    }
    const std::string logPath =
        options.log.empty() ? (fs::path(options.outputFolder) / "deid-log.jsonl").string() : options.log;
    // The list is complete before the first output is written, so outputs that land inside a
    // searched folder are not taken as inputs of this run.
    const std::vector<DeidTarget> targets = targetsOf(options);
    if (targets.empty()) {
        reportError("no record files to de-identify (directories are searched for *.rec; see --all-files)");
        return kExitFileError;
    }
    std::size_t failed = 0;
    // Files are handled one after another, so audit lines are appended in the order of the
    // targets. A failure is counted and the rest go on.
    for (const DeidTarget& target : targets) {
        const int code = deidOne(target, options, *settings, logPath);
        if (code != kExitOk) ++failed;
        exitCode = worseExit(exitCode, code);
    }
    if (!options.quiet)
        std::fprintf(stderr, "ecgplug deid: %zu file%s: %zu de-identified, %zu failed; audit log %s\n",
                     targets.size(), targets.size() == 1 ? "" : "s", targets.size() - failed, failed,
                     logPath.c_str());
    return exitCode;
}

}  // namespace ecgcli
