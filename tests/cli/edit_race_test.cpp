// Edits that would be lost without a word: two edits of one record at once,
// and an edit that fails after its backup was made.
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

TEST(EditRace, TwoEditsAtOnceNeverBothSucceedWhenOneIsLost) {
    ScratchFolder folder;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const fs::path record = writeFixture(folder, "r.rec");
        const std::string file = quotedForShell(record.string());
        const ToolRun run = runShell("TOOL set " + file + " name Racer --no-backup 2>&1 & first=$!; TOOL set " + file +
                                     " 3001 RACE42 --no-backup 2>&1 & second=$!; wait $first; echo \"name $?\"; "
                                     "wait $second; echo \"id $?\"");
        const auto lines = linesOf(run.out);
        const bool nameDone = std::find(lines.begin(), lines.end(), "name 0") != lines.end();
        const bool idDone = std::find(lines.begin(), lines.end(), "id 0") != lines.end();
        LibraryView view(readBytes(record));
        const auto name = view.text(3470);
        const auto id = view.text(3001);
        ASSERT_TRUE(name && id);
        // Whatever said it succeeded is in the file.
        if (nameDone) {
            EXPECT_EQ(*name, "Racer") << run.out;
        }
        if (idDone) {
            EXPECT_EQ(*id, "RACE42") << run.out;
        }
        EXPECT_TRUE(nameDone || idDone) << run.out;
        if (!nameDone || !idDone) {
            EXPECT_NE(run.out.find("the file changed since it was read"), std::string::npos) << run.out;
        }
        fs::remove(record);
    }
}

TEST(EditRace, ABackupWhoseEditFailedIsRemoved) {
    if (runShell("unshare -rm sh -c 'mount -t tmpfs -o size=64k none /tmp'").exitCode != 0)
        GTEST_SKIP() << "no unprivileged mounts here";
    ScratchFolder scratch;
    const fs::path full = scratch / "full";
    fs::create_directory(full);
    const fs::path source = writeFixture(scratch, "a.rec");
    // The file system keeps room for the backup and no more, so the edit's
    // own new file is the one that does not fit.
    const std::string script =
        "mount -t tmpfs -o size=512k none \"$1\" && cp \"$2\" \"$1\"/a.rec && "
        "pages=$(( ($(stat -c %s \"$2\") + 4095) / 4096 )) && "
        "free=$(df -B4096 --output=avail \"$1\" | tail -1) && "
        "dd if=/dev/zero of=\"$1\"/fill bs=4096 count=$((free - pages)) 2>/dev/null && "
        "{ TOOL set \"$1\"/a.rec name X; echo \"exit $?\"; } 2>&1; cmp -s \"$1\"/a.rec \"$2\" && echo unchanged; ls -A \"$1\"";
    const ToolRun run = runShell("unshare -rm sh -c " + quotedForShell(script) + " sh " +
                                 quotedForShell(full.string()) + " " + quotedForShell(source.string()));
    const auto lines = linesOf(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "exit 3"), lines.end()) << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "unchanged"), lines.end()) << run.out;
    EXPECT_NE(run.out.find("No space left on device"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("a.rec.~1~"), std::string::npos) << "the backup of an edit that did not happen:\n" << run.out;
}

}  // namespace
}  // namespace clitest
