// Output that cannot be written is never reported as success: every command
// against a standard output that takes nothing (/dev/full), and every command
// that writes files into a full file system (a small tmpfs in a user
// namespace, where the system lets us make one).
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

struct StdoutRow {
    const char* name;
    std::vector<std::string> arguments;  // @ stands for the scratch folder
};

std::vector<std::string> placed(const std::vector<std::string>& arguments, const ScratchFolder& folder) {
    std::vector<std::string> words;
    for (std::string word : arguments) {
        if (const auto at = word.find('@'); at != std::string::npos) word.replace(at, 1, folder.path().string());
        words.push_back(word);
    }
    return words;
}

std::string commandLine(const std::vector<std::string>& words) {
    std::string line = "TOOL";
    for (const std::string& word : words) line += " '" + word + "'";
    return line;
}

// Every command, each way it prints on standard output.
const StdoutRow kStdoutRows[] = {
    {"info table", {"info", "@/a.rec"}},
    {"info json", {"info", "--json", "@/a.rec"}},
    {"info of a missing file, json", {"info", "--json", "@/missing.rec"}},
    {"check's verbose lines", {"check", "-v", "--no-progress", "@/a.rec"}},
    {"check's bad-file lines", {"check", "--no-progress", "@/bad.rec"}},
    {"decode to standard output", {"decode", "@/a.rec", "-o", "-"}},
    {"plot to standard output", {"plot", "@/a.rec", "-o", "-"}},
    {"set's new value", {"set", "@/a.rec", "name", "X"}},
    {"text's new value", {"text", "@/a.rec", "T"}},
    {"encode to standard output", {"encode", "@/a.csv", "-o", "-"}},
    {"convert's report on standard output", {"convert", "@/a.rec", "-o", "@/out", "--to", "json", "--report", "-"}},
    {"convert's failed-file lines", {"convert", "@/bad.rec", "-o", "@/out", "--to", "json", "--no-progress"}},
    {"help", {"--help"}},
    {"a command's help", {"decode", "--help"}},
    {"version", {"--version"}},
};

// A record, a file that is not one, and a CSV that encodes.
void makeInputs(const ScratchFolder& folder) {
    static const std::string csv = [] {
        ScratchFolder scratch;
        const ToolRun decoded = runTool({"decode", decodableSamples().at(0).string(), "-o", "-"});
        EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
        return decoded.out;
    }();
    writeFixture(folder, "a.rec");
    writeBytes(folder / "bad.rec", Bytes(300, 7));
    writeBytes(folder / "a.csv", Bytes(csv.begin(), csv.end()));
}

TEST(LostOutput, EveryCommandSaysStandardOutputFailedAndExits3) {
    for (const StdoutRow& row : kStdoutRows) {
        SCOPED_TRACE(row.name);
        ScratchFolder folder;
        makeInputs(folder);
        const ToolRun run = runShell(commandLine(placed(row.arguments, folder)) + " >/dev/full");
        EXPECT_EQ(run.exitCode, 3) << run.err;
        std::size_t said = 0;
        for (const std::string& line : linesOf(run.err)) said += line == "ecgplug: cannot write to standard output";
        EXPECT_EQ(said, 1u) << run.err;
    }
}

TEST(LostOutput, CommandsThatSucceedWithAWorkingStandardOutputStillDo) {
    // The same rows, but for the ones meant to fail anyway, exit 0: the check
    // above is about the lost output, not about the commands.
    for (const StdoutRow& row : kStdoutRows) {
        // Encoding takes seconds; the row above runs it.
        if (std::string(row.name).find("encode") != std::string::npos ||
            std::string(row.name).find("bad-file") != std::string::npos ||
            std::string(row.name).find("failed-file") != std::string::npos ||
            std::string(row.name).find("missing") != std::string::npos)
            continue;
        SCOPED_TRACE(row.name);
        ScratchFolder folder;
        makeInputs(folder);
        const ToolRun run = runTool(placed(row.arguments, folder));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(run.out.empty());
    }
}

// A full file system of its own, where the system allows one unprivileged.
bool fullFileSystemsAvailable() {
    static const bool available = runShell("unshare -rm sh -c 'mount -t tmpfs -o size=64k none /tmp'").exitCode == 0;
    return available;
}

struct FullDiskRow {
    const char* name;
    std::vector<std::string> arguments;  // @ is the full folder, where a.rec lies; & the inputs outside it
};

const FullDiskRow kFullDiskRows[] = {
    {"decode to a file", {"decode", "&/a.rec", "-o", "@/a.csv"}},
    {"decode to a folder", {"decode", "&/a.rec", "-o", "@/csv/"}},
    {"plot", {"plot", "&/a.rec", "-o", "@/a.png"}},
    {"encode", {"encode", "&/a.csv", "-o", "@/new.rec"}},
    {"set", {"set", "@/a.rec", "name", "X"}},
    {"set without backup", {"set", "@/a.rec", "name", "X", "--no-backup"}},
    {"text", {"text", "@/a.rec", "A longer text than the record had"}},
    {"convert to wfdb", {"convert", "&/a.rec", "-o", "@/out", "--to", "wfdb", "--report", "&/report.csv"}},
    {"convert to edf", {"convert", "&/a.rec", "-o", "@/out", "--to", "edf", "--report", "&/report.csv"}},
    {"convert's report", {"convert", "&/a.rec", "-o", "&/out", "--to", "json", "--report", "@/report.csv"}},
};

TEST(LostOutput, EveryFileWrittenIntoAFullFileSystemFailsWithExit3AndLeavesNothing) {
    if (!fullFileSystemsAvailable()) GTEST_SKIP() << "no unprivileged mounts here";
    for (const FullDiskRow& row : kFullDiskRows) {
        SCOPED_TRACE(row.name);
        ScratchFolder inputs;
        makeInputs(inputs);
        const fs::path full = inputs / "full";
        fs::create_directory(full);
        std::string command;
        for (std::string word : row.arguments) {
            for (const auto& [mark, place] : {std::pair{'@', full.string()}, std::pair{'&', inputs.path().string()}})
                if (const auto at = word.find(mark); at != std::string::npos) word.replace(at, 1, place);
            command += " '" + word + "'";
        }
        // The record is in place before the disk fills; the command then meets
        // a disk with not one block free. The listing shows what it left.
        const std::string script = "mount -t tmpfs -o size=256k none \"$1\" && cp \"$2\"/a.rec \"$1\"/ && "
                                   "{ dd if=/dev/zero of=\"$1\"/fill bs=4k 2>/dev/null; true; } && "
                                   "cp \"$1\"/a.rec \"$2\"/before.rec && "
                                   "{ TOOL" + command + " >&2; echo \"exit $?\"; }; cmp -s \"$1\"/a.rec \"$2\"/before.rec && "
                                   "echo unchanged; ls -A \"$1\"; find \"$1\" -mindepth 2";
        const ToolRun run = runShell("unshare -rm sh -c '" + [&] {
            std::string quoted;
            for (const char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return quoted;
        }() + "' sh '" + full.string() + "' '" + inputs.path().string() + "'");
        const auto lines = linesOf(run.out);
        ASSERT_GE(lines.size(), 3u) << run.out << run.err;
        EXPECT_EQ(lines[0], "exit 3") << run.err;
        EXPECT_EQ(lines[1], "unchanged") << "the record in the full folder was changed";
        std::vector<std::string> left(lines.begin() + 2, lines.end());
        std::sort(left.begin(), left.end());
        // The folders a command makes may stay; no file but the two there before.
        std::vector<std::string> files;
        for (const std::string& name : left)
            if (name != "out" && name != "csv") files.push_back(name);
        EXPECT_EQ(files, (std::vector<std::string>{"a.rec", "fill"})) << run.out;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace clitest
