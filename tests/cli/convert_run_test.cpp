// A convert run as a whole: it stops at a full disk instead of failing every
// file, finds an unwritable report before converting, tells an interruption
// from failures, shows progress in a log, calls up to date only what it
// converted, and stays within the open-file and memory limits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

// `count` copies of a sample that decodes, as r00.rec, r01.rec, ...
fs::path recordFolder(const ScratchFolder& scratch, int count) {
    const fs::path folder = scratch / "in";
    fs::create_directory(folder);
    // at() throws when no sample decodes, which fails the test with a clear cause instead of
    // reading past the end of an empty list.
    const fs::path sample = decodableSamples().at(0);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "r%02d.rec", i);
        fs::copy_file(sample, folder / name);
    }
    return folder;
}

std::size_t countLines(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Adds 0 or 1 for a line, so a line that holds `part` twice counts once.
    for (const std::string& line : linesOf(text)) count += line.find(part) != std::string::npos;
    return count;
}

TEST(ConvertRun, StopsAtTheFirstFullDiskAndCountsTheRestNotStarted) {
    // A trial of what the test needs: unshare makes a private user and mount namespace, so the
    // tmpfs over /tmp is seen only by this one shell and disappears with it.
    if (runShell("unshare -rm sh -c 'mount -t tmpfs -o size=64k none /tmp'").exitCode != 0)
        GTEST_SKIP() << "no unprivileged mounts here";
    ScratchFolder scratch;
    const fs::path in = recordFolder(scratch, 12);
    const fs::path full = scratch / "full";
    fs::create_directory(full);
    // The report lies outside the small disk: it can still be written when that disk is full, and
    // read here after the mount has gone with its namespace.
    const fs::path report = scratch / "report.csv";
    // Room for about two CSVs of a record (some 600 kB each).
    const std::string script = "mount -t tmpfs -o size=1400k none " + quotedForShell(full.string()) + " && TOOL convert " +
                               quotedForShell(in.string()) + " -o " + quotedForShell((full / "out").string()) +
                               " --to csv -j 1 --report " + quotedForShell(report.string());
    // The script is quoted before runShell puts in the tool's path. The quotes around the path
    // therefore close and reopen the script's own, and the inner shell sees the path without
    // quotes.
    const ToolRun run = runShell("unshare -rm sh -c " + quotedForShell(script));
    EXPECT_EQ(run.exitCode, 3) << run.err;
    // With one worker (-j 1) no second file can be under way when the disk fills, so exactly one
    // file may report it.
    EXPECT_EQ(countLines(run.out, "No space left on device"), 1u) << "one file met the full disk:\n" << run.out;
    EXPECT_EQ(countLines(run.err, "stopped at the first file that met this"), 1u) << run.err;
    const auto rows = linesOf(readText(report));
    // A heading and one row for each of the 12 inputs, also for those that were not started.
    ASSERT_EQ(rows.size(), 13u);
    std::size_t converted = 0, failed = 0, notStarted = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        converted += rows[i].find(",converted,") != std::string::npos;
        failed += rows[i].find(",failed,") != std::string::npos;
        notStarted += rows[i].find(",not-started,") != std::string::npos;
    }
    EXPECT_GE(converted, 1u);
    EXPECT_EQ(failed, 1u);
    // No input may be missing from the three states. If two files fit and the third meets the full
    // disk, 9 are left, and the summary must say "9 not started".
    EXPECT_EQ(converted + failed + notStarted, 12u);
    EXPECT_NE(run.err.find(std::to_string(notStarted) + " not started"), std::string::npos) << run.err;
}

struct ReportPlace {
    const char* name;
    // A function and not a fixed path, because the scratch folder exists only once the test runs.
    // It also puts the obstacle in place, so it must be called before the tool starts.
    std::string (*make)(const ScratchFolder& scratch);  // the --report argument
    const char* reason;
};

const ReportPlace kUnwritableReports[] = {
    {"a missing folder", [](const ScratchFolder& s) { return (s / "missing" / "report.csv").string(); },
     "No such file or directory"},
    {"under a file", [](const ScratchFolder& s) {
         // A plain file where the path needs a folder: the system answers "Not a directory", not
         // "No such file or directory".
         writeBytes(s / "plain", Bytes{1});
         return (s / "plain" / "report.csv").string();
     },
     "Not a directory"},
    {"a folder", [](const ScratchFolder& s) {
         fs::create_directory(s / "folder");
         return (s / "folder").string();
     },
     "is a directory"},
};

TEST(ConvertRun, AReportThatCannotBeWrittenStopsTheRunBeforeAnyFile) {
    for (const ReportPlace& place : kUnwritableReports) {
        SCOPED_TRACE(place.name);
        ScratchFolder scratch;
        const fs::path in = recordFolder(scratch, 3);
        const std::string report = place.make(scratch);
        const ToolRun run =
            runTool({"convert", in.string(), "-o", (scratch / "out").string(), "--to", "json", "--report", report});
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_NE(run.err.find("the report cannot be written"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(place.reason), std::string::npos) << run.err;
        // is_empty throws for a path that does not exist, so this also expects the tool to have
        // made the output folder before it gave up.
        EXPECT_TRUE(fs::is_empty(scratch / "out")) << "files were converted";
    }
}

TEST(ConvertRun, AnInterruptedRunCountsTheFilesItDidNotStartApart) {
    ScratchFolder scratch;
    const fs::path in = recordFolder(scratch, 40);
    const fs::path out = scratch / "out";
    // The run is stopped as soon as its first output appears.
    const std::string script = "TOOL convert " + quotedForShell(in.string()) + " -o " + quotedForShell(out.string()) +
                               " --to edf -j 1 & while [ ! -e " + quotedForShell((out / "r00.edf").string()) +
                               " ]; do sleep 0.01; done; kill -INT $!; wait $!";
    // `$!` is the tool's process and `wait` hands on its status, which becomes the exit code seen
    // here: 128 + 2 for SIGINT. A shell without job control starts background commands with SIGINT
    // ignored, so the tool has to set up its own handling for the signal to have an effect.
    const ToolRun run = runShell(script);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_NE(run.err.find("ecgplug convert: interrupted, 40 files:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" 0 failed, "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "files not started are not failures";
    const auto rows = linesOf(readText(out / "convert-report.csv"));
    // A heading and 40 rows. How many files were done before the signal differs from run to run,
    // so only the last row is checked for its state, being the one a single worker would reach
    // last.
    ASSERT_EQ(rows.size(), 41u);
    EXPECT_NE(rows.back().find(",not-started,not started: the run was interrupted"), std::string::npos) << rows.back();
    EXPECT_EQ(countLines(readText(out / "convert-report.csv"), ",failed,"), 0u);
}

TEST(ConvertRun, ProgressForcedOnALogEndsWithWhereTheRunStopped) {
    ScratchFolder scratch;
    const fs::path in = recordFolder(scratch, 3);
    // The harness sends standard error to a file, so there is no terminal here and the bar appears
    // only because --progress asks for it.
    const ToolRun run = runTool({"convert", in.string(), "-o", (scratch / "out").string(), "--to", "json", "--progress"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(countLines(run.err, "ecgplug convert: 3/3 files, 0 bad"), 1u) << run.err;
    // A folder of its own, so this run also has three files to convert and differs from the first
    // only in the missing option.
    const ToolRun quiet = runTool({"convert", in.string(), "-o", (scratch / "out2").string(), "--to", "json"});
    EXPECT_EQ(countLines(quiet.err, "3/3 files"), 0u) << "no progress in a log unless asked:\n" << quiet.err;
}

TEST(ConvertRun, AnInputReplacedByAnOlderFileIsConvertedAgain) {
    ScratchFolder scratch;
    const fs::path in = recordFolder(scratch, 1);
    const fs::path input = in / "r00.rec";
    const fs::path out = scratch / "out";
    const std::vector<std::string> convert = {"convert", in.string(), "-o", out.string(), "--to", "json"};
    ASSERT_EQ(runTool(convert).exitCode, 0);
    // Another record, a year older, moved into place: still "no newer" than the output.
    const fs::path other = scratch / "other.rec";
    fs::copy_file(decodableSamples().at(1), other);
    // The rename below keeps this time, so the new input is 8760 hours older than the one it
    // replaces. A rule that converts only inputs newer than their output would skip it.
    fs::last_write_time(other, fs::last_write_time(input) - std::chrono::hours(24 * 365));
    fs::rename(other, input);
    const ToolRun again = runTool(convert);
    EXPECT_NE(again.err.find("1 converted, 0 up to date"), std::string::npos) << again.err;
    const ToolRun info = runTool({"info", "--json", "--no-samples", input.string()});
    // Both sides are parsed before they are compared, so spacing and the order of keys do not
    // matter.
    EXPECT_EQ(nlohmann::json::parse(readText(out / "r00.json")), nlohmann::json::parse(info.out))
        << "the output is of the record now in place";
    // Nothing has changed since the second run, so this one must find the older input up to date:
    // its age alone must not cause a conversion each time.
    const ToolRun third = runTool(convert);
    EXPECT_NE(third.err.find("0 converted, 1 up to date"), std::string::npos) << third.err;
}

TEST(ConvertRun, WorkersStayWithinTheOpenFileLimitAndSaySoOnce) {
    ScratchFolder scratch;
    const fs::path in = recordFolder(scratch, 40);
    for (const std::string command : {"check", "convert"}) {
        SCOPED_TRACE(command);
        // + binds tighter than ?:, so the whole text from " -o " to " --to json" belongs to
        // convert, and check gets nothing.
        const std::string arguments = command == "check" ? "" : " -o " + quotedForShell((scratch / "out").string()) +
                                                                     " --to json";
        // The limit holds for the shell that runs this line and for the tool it starts, not for
        // the test program. With 32 descriptors, 200 workers could not hold even one file each.
        const ToolRun run = runShell("ulimit -n 32 && TOOL " + command + " -j 200 " + quotedForShell(in.string()) +
                                     arguments);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(countLines(run.err, "the open-file limit is 32"), 1u) << run.err;
        // Both streams are searched, because check names its bad files on standard output.
        EXPECT_EQ(countLines(run.out + run.err, "Too many open files"), 0u);
    }
}

TEST(OutOfMemory, IsAMessageAndExit5NeverAnAbort) {
    if (toolIsSanitized())
        GTEST_SKIP() << "a sanitized tool maps terabytes of shadow memory: no address-space limit lets it start";
    ScratchFolder scratch;
    const fs::path in = recordFolder(scratch, 20);
    // Made without a limit, so that the encode below has a sound input and can fail only for want
    // of memory.
    const ToolRun decoded = runTool({"decode", (in / "r00.rec").string(), "-o", (scratch / "a.csv").string()});
    ASSERT_EQ(decoded.exitCode, 0);
    // The least address space (KiB, in 5 MiB steps) the tool starts in: it
    // grows with the libraries the tool loads, so it is found, not fixed.
    int starts = 0;
    // Stops at the first limit under which --version succeeds. If that is 45000, encode below gets
    // 55000.
    for (int kib = 20000; kib <= 400000 && starts == 0; kib += 5000) {
        if (runShell("ulimit -v " + std::to_string(kib) + " && TOOL --version").exitCode == 0) starts = kib;
    }
    ASSERT_GT(starts, 0) << "the tool does not start in 400 MB";
    const std::string limit = std::to_string(starts + 10000);
    // Enough to start, not enough for the encoder's blocks.
    const ToolRun encode = runShell("ulimit -v " + limit + " && TOOL encode " + quotedForShell((scratch / "a.csv").string()) +
                                    " -o " + quotedForShell((scratch / "a.rec").string()));
    EXPECT_EQ(encode.exitCode, 5) << encode.err;
    // The message must be all there is on standard error, so a second line from the runtime or a
    // library would fail the test.
    EXPECT_EQ(linesOf(encode.err), std::vector<std::string>{"ecgplug: not enough memory"});
    // A failed encode must not leave a partial record under the name asked for.
    EXPECT_FALSE(fs::exists(scratch / "a.rec"));
    // convert with fifteen workers under a limit that cannot hold them: fewer
    // run (and the tool says so), and running out is a message, never an abort.
    for (const int extra : {10000, 50000, 90000}) {
        // Which worker runs out of memory, if any does, depends on timing, so one run at a limit
        // would show little.
        for (int run = 0; run < 3; ++run) {
            // Without this the second round would find its files up to date and convert nothing.
            // Removing a folder that is not there yet is no error.
            fs::remove_all(scratch / "converted");
            const ToolRun converted =
                runShell("ulimit -v " + std::to_string(starts + extra) + " && TOOL convert -j 15 " +
                         quotedForShell(in.string()) + " -o " + quotedForShell((scratch / "converted").string()) +
                         " --to json");
            // Either outcome is right, since the limit may or may not suffice for the workers that
            // were started; a crash would give another status.
            EXPECT_TRUE(converted.exitCode == 0 || converted.exitCode == 5) << converted.exitCode << converted.err;
            EXPECT_EQ(converted.err.find("terminate called"), std::string::npos) << converted.err;
            EXPECT_NE(converted.err.find("the address-space limit is"), std::string::npos) << converted.err;
            EXPECT_NE(converted.err.find("ecgplug convert: "), std::string::npos) << converted.err;
        }
    }
    // Too little for fifteen workers' threads and blocks: fewer do the work,
    // and a file that finds no memory says so.
    for (int run = 0; run < 3; ++run) {
        const ToolRun check = runShell("ulimit -v " + limit + " && TOOL check -j 15 " + quotedForShell(in.string()));
        // 1 is allowed here as well, as check's status for bad files: a file that found no memory
        // may be reported as one.
        EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 1 || check.exitCode == 5) << check.exitCode << check.err;
        EXPECT_EQ(check.err.find("terminate called"), std::string::npos) << check.err;
        // The summary must still count all 20 files, so a worker that ran out of memory may not
        // drop the files left to it.
        EXPECT_NE(check.err.find("ecgplug check: 20 files"), std::string::npos) << check.err;
    }
}

}  // namespace
}  // namespace clitest
