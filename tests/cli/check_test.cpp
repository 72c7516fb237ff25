// ecgplug check: folders walked, one line per bad file in path order whatever
// the number of threads, the documented exit codes, the progress bar on a
// terminal only.
#include <gtest/gtest.h>

#include <random>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

using ecgplug::RecordLayout;

// std::mt19937 gives the same sequence for a seed on every platform, so the bad files hold the
// same bytes in each run and a failure can be repeated.
Bytes noise(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

// good.rec, sub/extended.rec, sub/bad.rec (noise), sub/deeper/half.rec
// (truncated) and notes.txt (noise, not a record name).
struct Tree {
    Tree() {
        // One call makes both "sub" and "sub/deeper". It has to come first, because writeBytes
        // creates no folders.
        fs::create_directories(folder / "sub" / "deeper");
        writeBytes(folder / "good.rec", fixtureRecord(RecordLayout::Compact));
        writeBytes(folder / "sub" / "extended.rec", fixtureRecord(RecordLayout::Extended));
        writeBytes(folder / "sub" / "bad.rec", noise(900, 1));
        const Bytes whole = fixtureRecord(RecordLayout::Compact);
        // The cut leaves the record's beginning as it was, so it still states its full length. The
        // check output is expected to name that length beside the 2000 bytes present.
        writeBytes(folder / "sub" / "deeper" / "half.rec", Bytes(whole.begin(), whole.begin() + 2000));
        writeBytes(folder / "notes.txt", noise(400, 2));
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
    ScratchFolder folder;
};

TEST(Check, WalksFoldersAndNamesTheBadFilesInPathOrder) {
    const Tree tree;
    const ToolRun run = runTool({"check", tree.folder.path().string()});
    EXPECT_EQ(run.exitCode, 1);
    // "sub/bad.rec" comes before "sub/deeper/half.rec" because 'b' sorts before 'd'. The good
    // files give no line without -v.
    EXPECT_EQ(linesOf(run.out),
              (std::vector<std::string>{tree.path("sub/bad.rec") + ": not a record (the bytes fit neither record layout)",
                                        tree.path("sub/deeper/half.rec") + ": truncated record (it states " +
                                            std::to_string(fixtureRecord(RecordLayout::Compact).size()) +
                                            " bytes, the file holds 2000)"}));
    // The four files are those named .rec; notes.txt is passed over. Were it examined, the line
    // would read 5 files, 3 bad.
    EXPECT_EQ(run.err, "ecgplug check: 4 files, 2 bad\n") << "no progress bar off a terminal";

    // With --all-files the noise in notes.txt becomes a third bad file, and it is listed first
    // since "notes.txt" sorts before "sub". -q takes away the summary, which is why standard error
    // must be empty.
    const ToolRun every = runTool({"check", "--all-files", "-q", tree.folder.path().string()});
    EXPECT_EQ(every.exitCode, 1);
    EXPECT_EQ(linesOf(every.out).size(), 3u);
    EXPECT_EQ(linesOf(every.out)[0], tree.path("notes.txt") + ": not a record (the bytes fit neither record layout)");
    EXPECT_EQ(every.err, "");
}

TEST(Check, VerboseListsGoodFilesWithTheirLayout) {
    const Tree tree;
    const ToolRun run = runTool({"check", "-v", tree.path("good.rec"), tree.path("sub/extended.rec")});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{tree.path("good.rec") + ": ok (Compact)",
                                                           tree.path("sub/extended.rec") + ": ok (Extended)"}));
}

TEST(Check, ManyFilesOnManyThreadsGiveTheSameLinesAsOne) {
    ScratchFolder folder;
    const Bytes compact = fixtureRecord(RecordLayout::Compact);
    const Bytes extended = fixtureRecord(RecordLayout::Extended);
    for (int i = 0; i < 40; ++i) {
        char name[32];
        // Two digits with a leading zero make the order of the names the order of the numbers: r04
        // comes before r13.
        std::snprintf(name, sizeof name, "r%02d.rec", i);
        Bytes record = i % 2 == 0 ? compact : extended;
        // Below 40 this picks 4, 13, 22 and 31: two even numbers (Compact) and two odd ones
        // (Extended), so both layouts are seen truncated. `record` is a copy, so the shortening
        // does not carry over to later files.
        if (i % 9 == 4) record.resize(record.size() - 100);  // truncated
        writeBytes(folder / name, record);
    }
    const ToolRun serial = runTool({"check", "--jobs", "1", folder.path().string()});
    const ToolRun parallel = runTool({"check", "--jobs", "8", folder.path().string()});
    EXPECT_EQ(serial.exitCode, 1);
    EXPECT_EQ(parallel.exitCode, 1);
    EXPECT_EQ(linesOf(serial.out).size(), 4u) << serial.out;  // r04, r13, r22, r31
    // The whole text is compared, not only the number of lines, so eight workers that printed in
    // the order they finished would fail here.
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(parallel.err, "ecgplug check: 40 files, 4 bad\n");
}

TEST(Check, AStaleChecksumIsBadUnlessToldNot) {
    ScratchFolder folder;
    Bytes record = fixtureRecord(RecordLayout::Compact);
    // One changed bit makes the stored checksum stale while the layout is still recognised; the
    // --no-checksum run, which must end with 0, shows that the checksum is the only complaint.
    record[100] ^= 0x01;
    writeBytes(folder / "stale.rec", record);
    EXPECT_EQ(runTool({"check", "--no-checksum", (folder / "stale.rec").string()}).exitCode, 0);
    // "-v" names no checksum option, so that round shows that the checksum is compared by default;
    // "--checksum" asks for it outright.
    for (const char* flag : {"--checksum", "-v"}) {
        const ToolRun strict = runTool({"check", flag, (folder / "stale.rec").string()});
        EXPECT_EQ(strict.exitCode, 1);
        EXPECT_NE(strict.out.find("differs from the record's bytes"), std::string::npos) << strict.out;
    }
}

TEST(Check, NothingToCheckIsAnInputError) {
    ScratchFolder folder;
    const ToolRun run = runTool({"check", folder.path().string()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("no record files to check"), std::string::npos);
}

TEST(Check, DrawsAProgressBarOnATerminal) {
    const Tree tree;
    // script(1) gives the tool a terminal; its transcript holds what was drawn.
    const fs::path transcript = tree.folder / "transcript";
    // Two shells read this line. The outer one takes the double-quoted part as a single word for
    // script's -c, and the inner one finds each path in single quotes. The transcript lies in the
    // checked folder, but without the .rec ending it is not counted, so the bar still ends at 4/4.
    const std::string command = "script -qec \"'" + toolPath() + "' check '" +
                                tree.folder.path().string() + "'\" '" + transcript.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // -1 means that no shell could be started. A missing script(1) shows only as a missing
    // transcript, since the command's own messages go to /dev/null.
    if (status == -1 || !fs::exists(transcript)) GTEST_SKIP() << "script(1) is not available";
    const std::string drawn = readText(transcript);
    EXPECT_NE(drawn.find("] 4/4 files, 2 bad"), std::string::npos) << drawn;
    // Carriage return and "erase to the end of the line": without them the remains of the bar
    // would stand in front of the next text.
    EXPECT_NE(drawn.find("\r\033[K"), std::string::npos) << "the bar is cleared";
    EXPECT_NE(drawn.find(tree.path("sub/bad.rec") + ": not a record"), std::string::npos);
}

}  // namespace
}  // namespace clitest
