// ecgplug check FILE...: is every file a valid record whose waveforms decode?
// Files are decoded on several threads, each with its own RecordContext and
// WaveBlock; verdicts are printed in the order of the files. With --manifest,
// also the SHA-256 of every file, written to a new manifest or checked against
// an existing one.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_check.h"
#include "console.h"
#include "exit_codes.h"
#include "host/file_walk.h"
#include "host/fixity_manifest.h"
#include "host/ordered_workers.h"
#include "host/pending_file.h"
#include "host/record_check.h"
#include "progress_bar.h"
#include "record_report.h"
#include "worker_jobs.h"
#include "host_names.h"

namespace ecgcli {

namespace {

namespace fs = std::filesystem;

// One file's result, passed from the worker to the printing callback. An empty sha256 keeps the
// file out of both manifest comparison and manifest writing.
struct Verdict {
    int exitCode = kExitOk;
    std::string problem;  // empty when the file is fine
    Layout layout = Layout::Neither;
    std::string sha256;   // with --manifest, when the file could be read
};

// Runs on a worker, so it reports nothing itself: everything it finds goes into the Verdict, which
// runCheck prints in file order.
Verdict checkFile(const WalkedPath& walked, HostRecord& record, const CheckOptions& options) {
    try {
        const RecordCheck found = checkRecordFile(walked, record, options.checksum);
        Verdict verdict{exitCodeFor(found.fault), found.problem, found.layout, {}};
        // The digest takes a second read of the file, after the record check. A path that already
        // failed while the folders were walked is not opened for it.
        if (!options.manifest.empty() && walked.problem.empty()) {
            std::string error;
            if (const auto digest = sha256OfFile(walked.path, error)) {
                // A failed digest becomes the verdict only when the record check found nothing;
                // otherwise the first problem is kept. Either way sha256 stays empty.
                verdict.sha256 = *digest;
            } else if (verdict.problem.empty()) {
                verdict = {kExitFileError, error, found.layout, {}};
            }
        }
        return verdict;
    } catch (const std::bad_alloc&) {
        // Turns exhausted memory into this file's verdict, so the exception does not leave the
        // worker and the other files still get theirs.
        return {kExitNoMemory, "not enough memory", Layout::Neither, {}};
    }
}

// Files one worker holds open at once.
constexpr unsigned kFilesPerCheckWorker = 1;

// The manifest to check against: nothing when there is none yet (it is then
// written), or after a reported failure (`exitCode` set).
std::optional<std::map<std::string, std::string>> readManifest(const std::string& path, int& exitCode) {
    std::error_code missing;
    if (!fs::exists(path, missing)) return std::nullopt;
    std::string text;
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            reportFileError(path, "cannot read the manifest");
            exitCode = kExitFileError;
            return std::nullopt;
        }
        char chunk[1 << 16];
        // fread gives 0 at the end of the file and on an error alike, so the loop cannot tell them
        // apart; ferror does, and has to be asked before fclose ends the stream.
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            reportFileError(path, "cannot read the manifest");
            exitCode = kExitFileError;
            return std::nullopt;
        }
    }
    std::string error;
    auto digests = parseManifest(text, error);
    if (!digests) {
        reportFileError(path, "not a SHA-256 manifest: " + error);
        // A readable file that is no manifest counts as a usage mistake, unlike the read failures
        // above: the option probably names the wrong file, and it must not be overwritten.
        exitCode = kExitUsage;
    }
    return digests;
}

}  // namespace

// Works in one of three modes, told apart by two values: no manifest (withManifest false),
// checking one (expected set), or writing a new one (withManifest true, expected empty).
int runCheck(const CheckOptions& options) {
    std::vector<WalkedPath> files = expandPaths(options.paths, options.everyFile);
    const bool withManifest = !options.manifest.empty();
    int exitCode = kExitOk;
    std::optional<std::map<std::string, std::string>> expected;
    if (withManifest) {
        // checkFile reads each file twice with a manifest, once to decode and once to hash, and
        // standard input would be used up by the first.
        if (std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end()) {
            reportError("--manifest: standard input cannot be read twice; name the files");
            return kExitUsage;
        }
        expected = readManifest(options.manifest, exitCode);
        // An empty result has two meanings, and the exit code separates them: still kExitOk means
        // there is no manifest yet, anything else was already reported.
        if (exitCode != kExitOk) return exitCode;
        std::string error;
        // Tested before any file is decoded, so that a long run does not end with nowhere to put
        // its digests. An existing manifest is only read and needs no such test.
        if (!expected && !canWriteWholeFile(options.manifest, error)) {
            reportFileError(options.manifest, "the manifest cannot be written: " + error);
            return kExitFileError;
        }
        // The manifest is no record of the folder it lies in.
        std::erase_if(files, [&](const WalkedPath& walked) {
            return walked.path == options.manifest || sameFile(walked.path, options.manifest);
        });
    }
    // Comes after the manifest was taken out of the list, so a folder that holds nothing else
    // counts as empty.
    if (files.empty()) {
        reportError("no record files to check (directories are searched for *.rec; see --all-files)");
        return kExitFileError;
    }
    ProgressBar progress("check", files.size(), options.progress && files.size() > 1, options.forceProgress);
    std::size_t bad = 0;
    std::vector<ManifestEntry> written;
    std::set<std::string> listed;
    // Shared by the verdicts and by the search for missing files further down. The latter are not
    // in files, so the bad count can exceed the file count: three good files and four missing ones
    // give "3 files, 4 bad".
    const auto fail = [&](const std::string& path, int code, const std::string& problem) {
        ++bad;
        exitCode = worseExit(exitCode, code);
        progress.printLine(path + ": " + problem);
    };
    // The first callback works on the workers and returns its result; the second alone touches
    // bad, listed, written and exitCode, so it depends on being called one at a time in file
    // order.
    runInOrder<Verdict>(
        files.size(), workerJobs(options.jobs, files.size(), kFilesPerCheckWorker),
        [&](std::size_t index, HostRecord& record) { return checkFile(files[index], record, options); },
        [&](std::size_t index, const Verdict& verdict) {
            const std::string& path = files[index].path;
            std::string problem = verdict.problem;
            int code = verdict.exitCode;
            if (expected && !verdict.sha256.empty()) {
                // Marked before the comparison, so a file that differs from the manifest or is
                // absent from it still counts as seen.
                listed.insert(path);
                const auto entry = expected->find(path);
                // The path is the key exactly as it was walked, so a manifest written for
                // "data/a.rec" does not match the same file given as "./data/a.rec".
                const std::string fixity = entry == expected->end() ? "not in the manifest"
                                           : entry->second != verdict.sha256
                                               ? "its SHA-256 differs from the manifest's: the file changed"
                                               : "";
                if (!fixity.empty()) {
                    // A file can be both undecodable and changed; both are told on one line,
                    // joined by "; ", and it counts as one bad file.
                    problem = problem.empty() ? fixity : problem + "; " + fixity;
                    code = worseExit(code, kExitBadRecord);
                }
            }
            // Bad records are listed too as long as they could be hashed: the manifest records the
            // bytes, not whether they decode.
            if (!expected && withManifest && !verdict.sha256.empty()) written.push_back({path, verdict.sha256});
            if (!problem.empty()) {
                fail(path, code, problem);
            } else if (options.verbose) {
                progress.printLine(path + ": ok (" + layoutName(verdict.layout) + ")");
            }
            progress.update(index + 1, bad);
        });
    progress.finish();
    if (expected) {
        for (const auto& [path, digest] : *expected) {
            std::error_code error;
            // An entry that was not checked but whose file exists is passed over, so checking part
            // of a manifest's files is not a failure.
            if (listed.count(path) == 0 && !fs::exists(path, error)) fail(path, kExitFileError, "in the manifest, but missing");
        }
    } else if (withManifest) {
        const std::string text = manifestText(written);
        std::string error;
        if (!writeWholeFile(options.manifest, {reinterpret_cast<const unsigned char*>(text.data()), text.size()},
                            error)) {
            reportOutputError(options.manifest, error);
            // Worsens the code from the verdicts instead of replacing it, so bad files found
            // earlier still count.
            exitCode = worseExit(exitCode, kExitFileError);
        }
    }
    if (!options.quiet) {
        std::string manifestNote;
        if (withManifest)
            manifestNote = expected ? ", SHA-256 checked against " + options.manifest
                                    : ", SHA-256 of " + std::to_string(written.size()) + " written to " + options.manifest;
        std::fprintf(stderr, "ecgplug check: %zu file%s, %zu bad%s\n", files.size(), files.size() == 1 ? "" : "s", bad,
                     manifestNote.c_str());
    }
    return exitCode;
}

}  // namespace ecgcli
