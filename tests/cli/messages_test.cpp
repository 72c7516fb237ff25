// What the tool says and prints where users' tools read it: mistakes in the
// tool's own words (never CLI11's raw texts), outputs a script can parse, and
// help examples that run on files that exist.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

// Runs the command-line tool through the harness and compares its exit code, its output and the
// files it leaves with what users and scripts rely on. A table of argument lists drives the first
// test. The later ones cover standard input, output folders, the shape of JSON output, the sample
// paths in the help texts and the generated man page. The tests share only constant data, so they
// can run in any order.
struct MessageRow {
    const char* name;
    std::vector<std::string> arguments;  // @ stands for the scratch folder
    int exitCode;
    const char* said;     // on standard error or output
    const char* notSaid;  // nowhere; may be empty
};

// Here 2 is the exit code for mistakes in the arguments and 3 for an output folder that cannot be
// made. "@/a.rec/conv" provokes the latter because a.rec is a regular file, so no folder can exist
// below it.
const MessageRow kMessages[] = {
    {"a file name starting with '-'", {"set", "-x.rec", "name", "Y"}, 2, "a file name that starts with '-' goes after '--'",
     "VALUE is required (see"},
    {"a number out of range", {"plot", "@/a.rec", "-o", "@/a.png", "--gain", "50"}, 2, "--gain: 50 is not from 1 to 40",
     "1.000000"},
    {"jobs out of range", {"check", "-j", "0", "@/a.rec"}, 2, "--jobs: 0 is not from 1 to 1024", "in range"},
    {"check's help", {"check", "--help"}, 0, "--no-progress", "{false}"},
    {"convert's help", {"convert", "--help"}, 0, "--progress", "{false}"},
    {"an output folder that cannot be made", {"convert", "@/a.rec", "-o", "@/a.rec/conv", "--to", "json"}, 3,
     "cannot make the output folder: Not a directory", ""},
    {"standard input without a name", {"convert", "-", "-o", "@/out", "--to", "wfdb"}, 2, "give one with --name", ""},
};

TEST(Messages, MistakesAreSaidInTheToolsOwnWords) {
    for (const MessageRow& row : kMessages) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so that files left by one row cannot change the result of the
        // next.
        ScratchFolder folder;
        writeFixture(folder, "a.rec");
        std::vector<std::string> arguments;
        // Taken by value because the word is edited. Only the first '@' is replaced:
        // "@/a.rec/conv" becomes the scratch folder's path followed by "/a.rec/conv".
        for (std::string word : row.arguments) {
            if (const auto at = word.find('@'); at != std::string::npos) word.replace(at, 1, folder.path().string());
            arguments.push_back(word);
        }
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_NE((run.out + run.err).find(row.said), std::string::npos) << run.out << run.err;
        // Searching for an empty string succeeds at position 0 in any text, so a row without a
        // forbidden text has to skip this check.
        if (*row.notSaid != 0) {
            EXPECT_EQ((run.out + run.err).find(row.notSaid), std::string::npos) << run.out << run.err;
        }
        EXPECT_FALSE(fs::exists(folder / "out" / "-.hea")) << "a record named '-'";
    }
}

TEST(Messages, StandardInputConvertsUnderTheNameGiven) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "a.rec");
    const ToolRun run = runShell("TOOL convert - -o '" + (folder / "out").string() + "' --to wfdb --name ward7 < '" +
                                 record.string() + "'");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "out" / "ward7.hea"));
    EXPECT_FALSE(fs::exists(folder / "out" / "-.hea"));
}

TEST(Messages, DecodeIntoAMissingFolderMakesIt) {
    ScratchFolder folder;
    const fs::path a = writeFixture(folder, "a.rec");
    const fs::path b = writeFixture(folder, "b.rec");
    // The joined path ends without a slash, so one is appended to name a folder. Neither "csv" nor
    // "deeper" exists yet: two levels have to be made.
    const ToolRun run = runTool({"decode", a.string(), b.string(), "-o", (folder / "csv" / "deeper").string() + "/"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A file decoded as one of several must give the same text as when it is decoded alone to
    // standard output.
    EXPECT_EQ(readText(folder / "csv" / "deeper" / "a.csv"), runTool({"decode", a.string(), "-o", "-"}).out);
    EXPECT_TRUE(fs::is_regular_file(folder / "csv" / "deeper" / "b.csv"));
}

TEST(Messages, PrettyJsonOfSeveralFilesIsOneArrayAndPlainJsonIsJsonLines) {
    ScratchFolder folder;
    const fs::path a = writeFixture(folder, "a.rec");
    const fs::path b = writeFixture(folder, "b.rec", ecgplug::RecordLayout::Extended);
    const ToolRun lines = runTool({"info", "--json", "--no-samples", a.string(), b.string()});
    const auto objects = linesOf(lines.out);
    // Fatal, because both elements are indexed below.
    ASSERT_EQ(objects.size(), 2u);
    const ToolRun pretty = runTool({"info", "--json", "--pretty", "--no-samples", a.string(), b.string()});
    const nlohmann::json array = nlohmann::json::parse(pretty.out);
    ASSERT_TRUE(array.is_array());
    ASSERT_EQ(array.size(), 2u);
    // Parsed values are compared, so indentation and line breaks do not matter.
    EXPECT_EQ(array[0], nlohmann::json::parse(objects[0]));
    EXPECT_EQ(array[1], nlohmann::json::parse(objects[1]));
    const ToolRun one = runTool({"info", "--json", "--pretty", "--no-samples", a.string()});
    EXPECT_EQ(nlohmann::json::parse(one.out), nlohmann::json::parse(objects[0])) << "one file, one object";
    // Two files are named but only one exists. The output must still be an array: its shape
    // follows the number of files asked for, not the number read.
    const ToolRun folderOfOne = runTool({"info", "--json", "--pretty", "--no-samples", (folder / "a.rec").string(),
                                         (folder / "missing.rec").string()});
    EXPECT_TRUE(nlohmann::json::parse(folderOfOne.out).is_array());
}

std::vector<std::string> helpTexts() {
    std::vector<std::string> texts = {runTool({"--help"}).out};
    // Kept by hand: the examples in a new command's help are checked only once its name is added
    // here.
    for (const char* command : {"info", "decode", "plot", "set", "text", "encode", "check", "convert"})
        texts.push_back(runTool({command, "--help"}).out);
    return texts;
}

TEST(Messages, HelpExamplesNameSampleFilesThatExist) {
    const std::regex sample(R"(examples/[A-Za-z0-9_.*-]+)");
    std::size_t named = 0;
    for (const std::string& help : helpTexts()) {
        for (std::sregex_iterator it(help.begin(), help.end(), sample), end; it != end; ++it) {
            const std::string path = it->str();
            ++named;
            if (path.find('*') != std::string::npos) continue;  // a glob of the folder
            EXPECT_TRUE(fs::is_regular_file(fs::path(ECGPLUG_SOURCE_DIR) / path)) << path;
        }
    }
    // Without a minimum the test would pass if the pattern matched nothing. Globs count towards it
    // too.
    EXPECT_GT(named, 10u);
}

TEST(Messages, NoManPageLineStartsWithAControlCharacterOfTroff) {
    if (runShell("command -v help2man >/dev/null").exitCode != 0) GTEST_SKIP() << "help2man is not installed";
    ScratchFolder folder;
    const fs::path page = folder / "ecgplug.1";
    const ToolRun made = runShell(std::string("'") + ECGPLUG_SOURCE_DIR + "/scripts/make_manpage.sh' TOOL '" +
                                  page.string() + "'");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto lines = linesOf(readText(page));
    ASSERT_GT(lines.size(), 100u);
    bool apostropheKept = false;
    for (const std::string& line : lines) {
        // With start position 0, rfind looks only at the beginning of the line. Troff reads a
        // leading apostrophe as the start of a request and would not print the line as text.
        EXPECT_NE(line.rfind('\'', 0), 0u) << line;
        // One matching line is enough. The escape \& has no width, but it keeps the apostrophe
        // from being the first character. The match depends on the wording of the help, so
        // rewording that sentence means changing this string.
        apostropheKept = apostropheKept || line.rfind("\\&'ecgplug set' takes", 0) == 0;
    }
    EXPECT_TRUE(apostropheKept) << "the line that starts with an apostrophe is kept as text";
}

}  // namespace
}  // namespace clitest
