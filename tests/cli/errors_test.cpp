// Every command on broken files and bad command lines: the documented exit code,
// one clear line, no crash, and nothing written or left behind.
#include <gtest/gtest.h>

#include <random>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

// The name does double duty: it selects the branch in makeBroken and becomes the file's base name.
struct BrokenFile {
    const char* name;
    int exitCode;
    const char* message;  // part of the one line that reports it
};

// Makes the broken file `name` in `folder` (or leaves it absent) and gives its path.
fs::path makeBroken(const ScratchFolder& folder, const std::string& name) {
    // A name with no branch here creates nothing, so a misspelt table entry behaves as a missing
    // file.
    const fs::path path = folder / (name + ".rec");
    const Bytes good = fixtureRecord(ecgplug::RecordLayout::Compact);
    if (name == "empty") {
        writeBytes(path, {});
    } else if (name == "short") {
        // The length of 100 is repeated in the message kBrokenFiles expects, so the two change
        // together.
        writeBytes(path, Bytes(good.begin(), good.begin() + 100));
    } else if (name == "random") {
        std::mt19937 generator(8);
        Bytes noise(3000);
        for (auto& byte : noise) byte = static_cast<std::uint8_t>(generator());
        writeBytes(path, noise);
    } else if (name == "wrong-layout") {
        Bytes shifted = good;
        // Adding one to the 16-bit value at offset 22 leaves the length and the other bytes as the
        // writer made them; that value alone must get the file refused.
        ecgtest::putBe16(shifted, 22, static_cast<std::uint16_t>(ecgtest::getBe16(shifted, 22) + 1));
        writeBytes(path, shifted);
    } else if (name == "truncated") {
        // The part kept must still be long enough to be taken for a record, since the table
        // expects the truncated message here and not the too short one.
        writeBytes(path, Bytes(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3)));
    } else if (name == "too-large") {
        Bytes large = good;
        large.resize(70000, 0);
        writeBytes(path, large);
    } else if (name == "directory") {
        fs::create_directory(path);
    }
    return path;  // "missing" stays absent
}

// Exit code 3 stands for paths that cannot be read as a file, 1 for files whose content is
// refused. Two tests walk this table, and the check test holds its size in a literal: 8 entries
// less the directory give 7 files, so a new entry changes that text.
const BrokenFile kBrokenFiles[] = {
    {"missing", 3, "no such file"},
    {"directory", 3, "is a directory"},
    {"empty", 1, "empty file"},
    {"short", 1, "too short to be a record (100 bytes"},
    {"random", 1, "not a record"},
    {"wrong-layout", 1, "not a record"},
    {"truncated", 1, "truncated record"},
    {"too-large", 1, "too large to be a record"},
};

TEST(BrokenFiles, EveryCommandFailsWithItsCodeAndOneLine) {
    for (const BrokenFile& broken : kBrokenFiles) {
        ScratchFolder folder;
        const fs::path input = makeBroken(folder, broken.name);
        const std::string file = input.string();
        // A missing path or a directory has no bytes to compare, so before stays empty and the
        // comparison further down is skipped.
        const Bytes before = fs::is_regular_file(input) ? readBytes(input) : Bytes();
        // Taken after makeBroken, so the broken file itself is on the list and anything beyond it
        // counts as left behind.
        const std::vector<std::string> entriesBefore = folder.entries();
        const std::vector<std::vector<std::string>> commands = {
            {"info", file},
            {"info", "--json", file},
            {"decode", file, "-o", (folder / "out.csv").string()},
            {"plot", file, "-o", (folder / "out.png").string()},
            {"set", file, "name", "X"},
            {"text", file, "T"},
        };
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(broken.name) + ": " + command[0] + " " + command[1]);
            const ToolRun run = runTool(command);
            EXPECT_EQ(run.exitCode, broken.exitCode);
            const auto errors = linesOf(run.err);
            ASSERT_EQ(errors.size(), 1u) << run.err;
            EXPECT_EQ(errors[0].rfind("ecgplug: " + file + ": ", 0), 0u) << errors[0];
            EXPECT_NE(errors[0].find(broken.message), std::string::npos) << errors[0];
            EXPECT_EQ(folder.entries(), entriesBefore) << "an output or a temporary file was left";
            if (fs::is_regular_file(input)) {
                EXPECT_EQ(readBytes(input), before);
            }
            // With --json the problem is reported twice: as the line on standard error checked
            // above and as one JSON object on standard output.
            if (command[1] == "--json") {
                const auto lines = linesOf(run.out);
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_NE(lines[0].find("\"problem\""), std::string::npos) << lines[0];
            }
        }
    }
}

TEST(BrokenFiles, CheckNamesEachBadFileOnceInOrder) {
    ScratchFolder folder;
    std::vector<std::string> arguments = {"check", "--no-progress"};
    // The directory is left out because check accepts folders, which is how the damaged-records
    // test below calls it.
    for (const BrokenFile& broken : kBrokenFiles)
        if (std::string(broken.name) != "directory") arguments.push_back(makeBroken(folder, broken.name).string());
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.exitCode, 3) << "a missing file outranks bad records";
    const auto lines = linesOf(run.out);
    // The first two arguments are the command and its flag and the rest are files, so the line for
    // file n has its path in arguments[n + 2].
    ASSERT_EQ(lines.size(), arguments.size() - 2) << run.out;
    std::size_t line = 0;
    for (const BrokenFile& broken : kBrokenFiles) {
        if (std::string(broken.name) == "directory") continue;
        const std::string path = arguments[line + 2];
        EXPECT_EQ(lines[line].rfind(path + ": ", 0), 0u) << lines[line];
        EXPECT_NE(lines[line].find(broken.message), std::string::npos) << lines[line];
        ++line;
    }
    EXPECT_NE(run.err.find("7 files, 7 bad"), std::string::npos) << run.err;
}

TEST(BrokenFiles, DamagedRecordsNeverCrashInfoOrCheck) {
    // Records of both layouts with bytes flipped, cut short or grown: whatever
    // the library makes of them, the tool answers with a documented code.
    ScratchFolder folder;
    std::mt19937 generator(20);
    std::vector<std::string> files;
    for (int i = 0; i < 120; ++i) {
        // Even numbers are Compact and odd ones Extended; a multiple of 5 also gets the header
        // prefix, so both layouts occur with it, as in 0 and 5.
        Bytes record = fixtureRecord(i % 2 == 0 ? ecgplug::RecordLayout::Compact : ecgplug::RecordLayout::Extended,
                                     i % 5 == 0);
        const int flips = 1 + static_cast<int>(generator() % 40);
        // Makes 1 to 40 draws. One in four may land anywhere in the record, the others below
        // offset 700, so a fixture must be at least 700 bytes long. A byte may be drawn twice or
        // get the value it had.
        for (int flip = 0; flip < flips; ++flip) {
            // Mostly in blocks 0 to 3's fixed part, where the lengths and tables are.
            const std::size_t at = generator() % 4 == 0 ? generator() % record.size() : generator() % 700;
            record[at] = static_cast<std::uint8_t>(generator());
        }
        // Done after the flips, whose index needs the full length. The new length may be anything
        // from 0 to one less than the old, so an empty file is possible.
        if (i % 7 == 3) record.resize(generator() % record.size());
        char name[32];
        std::snprintf(name, sizeof name, "damaged-%03d.rec", i);
        writeBytes(folder / name, record);
        files.push_back((folder / name).string());
    }
    const ToolRun check = runTool({"check", "--no-progress", folder.path().string()});
    // Both 0 and 1 are accepted because chance decides which records remain valid; 3 is not, as
    // the files all exist.
    EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 1) << check.exitCode << check.err;
    std::vector<std::string> info = {"info", "--json", "--no-samples"};
    info.insert(info.end(), files.begin(), files.end());
    const ToolRun json = runTool(info);
    EXPECT_TRUE(json.exitCode == 0 || json.exitCode == 1) << json.exitCode << json.err;
    EXPECT_EQ(linesOf(json.out).size(), files.size());
    std::vector<std::string> table = {"info"};
    table.insert(table.end(), files.begin(), files.end());
    const ToolRun shown = runTool(table);
    EXPECT_TRUE(shown.exitCode == 0 || shown.exitCode == 1) << shown.exitCode << shown.err;
}

TEST(CommandLine, MistakesExitTwoWithOneLineAndChangeNothing) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "good.rec");
    const std::string file = record.string();
    const Bytes before = readBytes(record);
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Several values sit just past a limit: 41 characters against 40, 256 against a byte's 255,
    // 1000 against 999 in either half of the pair. The euro sign needs --encoding to fail, since
    // Windows-1252 has it and ISO-8859-1 does not; the omega is in neither, so it fails with the
    // default.
    const Case cases[] = {
        {{}, "A subcommand is required"},
        {{"frobnicate"}, "frobnicate"},
        {{"info"}, "FILE is required"},
        {{"decode", file}, "--output is required"},
        {{"plot", file, "-o", (folder / "out.gif").string()}, "unknown plot format"},
        {{"plot", file, "-o", (folder / "out.png").string(), "--dpi", "5"}, "--dpi"},
        {{"set", file, "9999", "x"}, "unknown item '9999'"},
        {{"set", file, "no-such-name", "x"}, "unknown item 'no-such-name'"},
        {{"set", file, "beat-count", "3"}, "item 3717 (beat-count) cannot be written"},
        {{"set", file, "3016", "x"}, "cannot be written in Compact records"},
        {{"set", file, "date", "2030-01-01"}, "years 1981 to 2027 only"},
        {{"set", file, "date", "2011-02-30"}, "not a calendar date"},
        {{"set", file, "name", std::string(41, 'n')}, "at most 40 characters"},
        {{"set", file, "byte-3010", "256"}, "from 0 to 255"},
        {{"set", file, "numbers-3003", "1000,1"}, "0 to 999"},
        {{"set", file, "numbers-3003", "5,1000"}, "0 to 999"},
        {{"set", file, "table-3603", "1,2,3"}, "expected 12 numbers"},
        {{"set", file, "name", "\xCE\xA9"}, "code page (WINDOWS-1252)"},  // an omega
        {{"set", file, "name", "\xE2\x82\xAC", "--encoding", "ISO-8859-1"}, "code page (ISO-8859-1)"},
        {{"--encoding", "no-such-code-page", "info", file}, "is not a code page"},
        {{"text", file, std::string(256, 't')}, "at most 255 characters"},
        {{"check", "--jobs", "0", file}, "--jobs"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& word : c.arguments) shown += " " + word.substr(0, 40);
        SCOPED_TRACE("ecgplug" + shown);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        const auto errors = linesOf(run.err);
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_EQ(errors[0].rfind("ecgplug: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        EXPECT_EQ(readBytes(record), before);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"good.rec"});
    }
}

TEST(CommandLine, EveryCommandHasHelpWithExamplesAndExitCodes) {
    for (const char* command : {"info", "decode", "plot", "set", "text", "encode", "check"}) {
        SCOPED_TRACE(command);
        const ToolRun run = runTool({command, "--help"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find(std::string("ecgplug ") + command), std::string::npos);
        // The command name must follow the heading directly, so the first example is one of this
        // command's own.
        EXPECT_NE(run.out.find("Examples:\n  ecgplug " + std::string(command)), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Exit codes:"), std::string::npos);
    }
    const ToolRun top = runTool({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    // The newline and two spaces tie the match to the start of an entry in the command list; a
    // word such as set inside a description would not do.
    for (const char* command : {"info", "decode", "plot", "set", "text", "encode", "check"})
        EXPECT_NE(top.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
}

}  // namespace
}  // namespace clitest
