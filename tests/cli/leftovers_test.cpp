// What runs leave behind and the names they can handle: hidden temporary files
// of killed runs are cleared by a later run when their process is provably gone,
// and a name the file system takes can be edited and converted.
#include <gtest/gtest.h>

#include <cstdint>

#include <unistd.h>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

// The tool's tag for this machine: FNV-1a of the host name, eight hex digits.
std::string hostTag() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) name[0] = 0;
    std::uint32_t hash = 2166136261u;
    for (const char* c = name; *c != 0; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", hash);
    return tag;
}

// The number of a process that has ended.
long deadProcess() {
    const ToolRun run = runShell("sh -c 'echo $$'");
    return std::stol(run.out);
}

TEST(Leftovers, ALaterRunRemovesTheHiddenFilesOfDeadRunsOnly) {
    ScratchFolder folder;
    fs::create_directory(folder / "in");
    writeFixture(folder, "in/r.rec");
    const fs::path out = folder / "out";
    fs::create_directory(out);
    const std::string tag = hostTag();
    const std::string dead = ".r.edf.part-" + tag + "-" + std::to_string(deadProcess()) + "-3";
    const std::vector<std::string> kept = {
        ".r.edf.part-" + tag + "-" + std::to_string(::getpid()) + "-0",   // alive: maybe still writing
        ".r.edf.part-" + std::string(tag == "00000000" ? "11111111" : "00000000") + "-" +
            std::to_string(deadProcess()) + "-0",                          // another machine's
        ".r.edf.part-" + tag + "-x-0",                                     // not the tool's name
        "notes.part-" + tag + "-1-0",                                      // not hidden
    };
    writeBytes(out / dead, Bytes(100, 1));
    for (const std::string& name : kept) writeBytes(out / name, Bytes(100, 1));
    const ToolRun run = runTool({"convert", (folder / "in").string(), "-o", out.string(), "--to", "edf"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(out / dead)) << "a dead run's temporary file was kept";
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(out / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(out / "r.edf"));
}

struct LongNameRow {
    const char* name;
    std::vector<std::string> arguments;  // @ is the long record's path, & the scratch folder
    const char* made;                    // a file that must exist after, under the long stem; may be empty
};

TEST(Leftovers, NamesNearTheLimitCanBeEditedAndConverted) {
    const std::string stem(251, 'n');  // NAME.rec is 255 bytes, the most a name may have
    const LongNameRow rows[] = {
        {"set with a backup", {"set", "@", "name", "X"}, ""},
        {"set without one", {"set", "@", "name", "Y", "--no-backup"}, ""},
        {"text", {"text", "@", "A text"}, ""},
        {"decode", {"decode", "@", "-o", "&/out/"}, ".csv"},
        {"convert to edf", {"convert", "@", "-o", "&/out", "--to", "edf"}, ".edf"},
        {"convert to wfdb", {"convert", "@", "-o", "&/out", "--to", "wfdb"}, ".hea"},
    };
    for (const LongNameRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder folder;
        const fs::path record = writeFixture(folder, stem + ".rec");
        std::vector<std::string> arguments;
        for (std::string word : row.arguments) {
            if (word == "@") word = record.string();
            if (const auto at = word.find('&'); at != std::string::npos) word.replace(at, 1, folder.path().string());
            arguments.push_back(word);
        }
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("File name too long"), std::string::npos) << run.err;
        if (*row.made != 0) {
            EXPECT_TRUE(fs::is_regular_file(folder / "out" / (stem + row.made)));
        }
        if (std::string(row.name) == "set with a backup") {
            const std::vector<std::string> names = folder.entries();
            EXPECT_EQ(names.size(), 2u);
            EXPECT_NE(names[0].find(".~1~"), std::string::npos) << names[0];
            EXPECT_EQ(readBytes(folder / names[0]), fixtureRecord(ecgplug::RecordLayout::Compact));
        }
    }
}

}  // namespace
}  // namespace clitest
