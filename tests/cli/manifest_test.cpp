// check --manifest: a SHA-256 per record, written in the lines sha256sum and
// BagIt use, and checked again later, catching what the record's byte-sum
// checksum cannot.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

// Members are initialised in the order declared, so folder must stay first: both paths are built
// from it. The manifest lies outside records, which keeps it out of the folder being checked.
struct ManifestArchive {
    ScratchFolder folder;
    fs::path records = folder / "records";
    fs::path manifest = folder / "manifest-sha256.txt";
    ManifestArchive() {
        fs::create_directory(records);
        writeFixture(folder, "records/a.rec");
        writeFixture(folder, "records/b.rec", ecgplug::RecordLayout::Extended);
    }
    // The same command does both jobs: with no manifest on disk it writes one, and with one there
    // it compares. A test's first call therefore sets the state that later calls are measured
    // against.
    ToolRun check(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> arguments = {"check", records.string(), "--manifest", manifest.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runTool(arguments);
    }
};

TEST(Manifest, IsWrittenInTheLinesSha256sumReads) {
    const ManifestArchive archive;
    const ToolRun written = archive.check();
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_NE(written.err.find("SHA-256 of 2 written to"), std::string::npos) << written.err;
    // An independent tool checks every line.
    const ToolRun verified = runShell("sha256sum -c '" + archive.manifest.string() + "'");
    // sha256sum opens the paths as they stand in the manifest, so exit code 0 shows that both the
    // hashes and the paths hold.
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    EXPECT_EQ(linesOf(readText(archive.manifest)).size(), 2u);
    const ToolRun again = archive.check();
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    // The message proves that the second run compared and did not simply write the manifest anew.
    EXPECT_NE(again.err.find("SHA-256 checked against"), std::string::npos) << again.err;
}

TEST(Manifest, FindsAChangeTheRecordsChecksumMisses) {
    const ManifestArchive archive;
    ASSERT_EQ(archive.check().exitCode, 0);
    // One byte up, one down: the byte sum, and so the stored checksum, still hold.
    const fs::path a = archive.records / "a.rec";
    Bytes bytes = readBytes(a);
    const std::string name = kFixtureName;
    // The name is found by its bytes, and the first two are changed: "Do" becomes "En", 68 + 111 =
    // 69 + 110.
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    *at = static_cast<std::uint8_t>(*at + 1);
    *(at + 1) = static_cast<std::uint8_t>(*(at + 1) - 1);
    writeBytes(a, bytes);
    // Without the manifest the altered record passes, so the failure below comes from the SHA-256
    // alone.
    const ToolRun plain = runTool({"check", archive.records.string()});
    EXPECT_EQ(plain.exitCode, 0) << "the byte sum misses it:\n" << plain.out;
    const ToolRun run = archive.check();
    EXPECT_EQ(run.exitCode, 1);
    // The whole output is compared, so the untouched b.rec must not be reported.
    EXPECT_EQ(linesOf(run.out), std::vector<std::string>{a.string() + ": its SHA-256 differs from the manifest's: the file changed"});
}

TEST(Manifest, NamesFilesMissingFromItAndFromTheDisk) {
    const ManifestArchive archive;
    ASSERT_EQ(archive.check().exitCode, 0);
    writeFixture(archive.folder, "records/new.rec");
    fs::remove(archive.records / "b.rec");
    const ToolRun run = archive.check();
    // Two problems are found here, and the missing file decides the exit code; changed content
    // alone gives 1, as above.
    EXPECT_EQ(run.exitCode, 3) << "a missing file is a file error";
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // Files found on disk are reported before manifest entries without a file, so new.rec precedes
    // b.rec.
    EXPECT_EQ(lines[0], (archive.records / "new.rec").string() + ": not in the manifest");
    EXPECT_EQ(lines[1], (archive.records / "b.rec").string() + ": in the manifest, but missing");
}

TEST(Manifest, ABrokenManifestOrStandardInputIsRefused) {
    const ManifestArchive archive;
    // Since a manifest now exists, the run has to read it and cannot fall back to writing one.
    writeBytes(archive.manifest, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'h', 'a', 's', 'h', '\n'});
    const ToolRun broken = archive.check();
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_NE(broken.err.find("line 1 is not 'SHA256  PATH'"), std::string::npos) << broken.err;
    // Another manifest path is used, so that the refusal is about standard input and not the
    // broken file.
    const ToolRun input = runTool({"check", "-", "--manifest", (archive.folder / "other.txt").string()});
    EXPECT_EQ(input.exitCode, 2);
    EXPECT_NE(input.err.find("standard input cannot be read twice"), std::string::npos) << input.err;
}

}  // namespace
}  // namespace clitest
