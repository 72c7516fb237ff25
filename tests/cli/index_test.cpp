// ecgplug index: a row for every file the walk meets (good, damaged and
// unreadable, each with its reason), fields and rhythm as the library answers
// them, CSV and JSON lines, rows kept for unchanged files on a second run; and
// the quality flags on leads made to show each fault.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "fixture_records.h"
#include "host/index_table.h"
#include "host/record_index.h"
#include "host/signal_quality.h"
#include "synthetic_ecg.h"

namespace clitest {
namespace {

using ecgplug::RecordLayout;
namespace host = ecgplug::host;

// Rows of an index CSV by path, each a column -> value map.
std::map<std::string, std::map<std::string, std::string>> rowsByPath(const std::string& csv) {
    // The index is parsed by the library's own reader, so the tests look at a row as a later run
    // would read it back. Cells are matched to names by position: row[i] belongs to
    // indexColumns()[i].
    host::PreviousIndex rows;
    std::string error;
    // EXPECT, because ASSERT can only be used in a function returning void. After a failed parse
    // the caller still gets whatever rows were read.
    EXPECT_TRUE(host::readIndex(csv, rows, error)) << error;
    std::map<std::string, std::map<std::string, std::string>> named;
    const auto columns = host::indexColumns();
    for (const auto& [path, row] : rows)
        for (std::size_t i = 0; i < columns.size(); ++i) named[path][columns[i].name] = row[i];
    return named;
}

// A folder of six files: two good records, three damaged ones and a link that leads nowhere. The
// counts in the tests below (6 files, 4 not good) rest on this set, so a file added here changes
// them all.
struct Archive {
    Archive() {
        fs::create_directories(folder / "sub");
        writeFixture(folder, "good.rec", RecordLayout::Compact);
        writeFixture(folder, "sub/extended.rec", RecordLayout::Extended);
        Bytes damaged = fixtureRecord(RecordLayout::Compact);
        // XOR with a nonzero value is sure to change the byte, and the length stays the same, so
        // only the content is wrong.
        damaged[damaged.size() / 2] ^= 0x5a;  // the stored checksum no longer matches
        writeBytes(folder / "sub/flipped.rec", damaged);
        // The fixture must be longer than 2000 bytes, or the end iterator would lie past the data.
        writeBytes(folder / "sub/half.rec", Bytes(damaged.begin(), damaged.begin() + 2000));
        writeBytes(folder / "sub/noise.rec", Bytes(900, 0x37));
        // gone.rec is never made, so the walk meets the link's name but opening it fails.
        fs::create_symlink(folder / "gone.rec", folder / "sub/dangling.rec");
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
    ScratchFolder folder;
};

// Bad files do not fail the run: the exit code stays 0 and each problem goes into its row. The 4
// not good are the three damaged files and the dangling link.
TEST(Index, EveryFileGetsARowThatSaysWhatItIs) {
    const Archive archive;
    const ToolRun run = runTool({"index", archive.folder.path().string(), "-o", archive.path("index.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "ecgplug index: 6 files, 0 kept from the previous index, 4 not good records\n");
    auto rows = rowsByPath(readText(archive.folder / "index.csv"));
    // Stops here on a wrong count, since the lookups below use operator[], which would add an
    // empty row for a path that is not there.
    ASSERT_EQ(rows.size(), 6u);

    struct Expected {
        const char* name;
        const char* status;
        const char* problemStart;
        const char* layout;
    };
    for (const Expected& expected : {Expected{"good.rec", "ok", "", "Compact"},
                                     Expected{"sub/extended.rec", "ok", "", "Extended"},
                                     Expected{"sub/flipped.rec", "damaged", "stored checksum", "Compact"},
                                     Expected{"sub/half.rec", "damaged", "truncated record", "Compact"},
                                     Expected{"sub/noise.rec", "damaged", "not a record", ""},
                                     Expected{"sub/dangling.rec", "unreadable", "", ""}}) {
        auto& row = rows[archive.path(expected.name)];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(row["status"], expected.status);
        // rfind with position 0 tests only the start of the text. An empty problemStart matches
        // any text, so the unreadable file gets its own check below that some reason is given.
        EXPECT_EQ(row["problem"].rfind(expected.problemStart, 0), 0u) << row["problem"];
        EXPECT_EQ(row["layout"], expected.layout);
        if (std::string(expected.status) == "unreadable") {
            EXPECT_FALSE(row["problem"].empty());
        }
    }

    auto& good = rows[archive.path("good.rec")];
    EXPECT_EQ(good["size"], std::to_string(fs::file_size(archive.folder / "good.rec")));
    // sha256sum is an independent witness for the hash. Its output begins with the 64 hex digits,
    // and the rest of the line is cut off.
    EXPECT_EQ(good["sha256"], runShell("sha256sum < '" + archive.path("good.rec") + "'").out.substr(0, 64));
    EXPECT_EQ(good["checksum"], "ok");
    EXPECT_EQ(good["id"], kFixtureId);
    EXPECT_EQ(good["name"], kFixtureName);
    EXPECT_EQ(good["date"], "2011-05-04T09:30");
    EXPECT_EQ(good["beat-count"], std::to_string(kFixtureBeats));
    EXPECT_EQ(rows[archive.path("sub/flipped.rec")]["checksum"], "differs");
    EXPECT_NE(good["sha256"], rows[archive.path("sub/flipped.rec")]["sha256"]);

    // The beat table's distances, as the library answers item 3719.
    LibraryView view(readBytes(archive.folder / "good.rec"));
    const auto times = view.item(3719);
    // Five beats of two bytes need 10 bytes; the loop reads up to index 9.
    ASSERT_TRUE(times && times->size() >= 2 * kFixtureBeats);
    double sum = 0.0;
    // Each distance is a signed 16-bit number, low byte first: bytes 0x20 0x03 give 800. The first
    // entry is skipped, as that beat has none before it, so the sum covers four distances and is
    // divided by 4.
    for (std::size_t beat = 1; beat < kFixtureBeats; ++beat)
        sum += static_cast<std::int16_t>((*times)[2 * beat] | (*times)[2 * beat + 1] << 8);
    const double mean = sum / (kFixtureBeats - 1);
    EXPECT_NEAR(std::stod(good["rr_mean_ms"]), mean, 0.05);
    // 60000 ms in a minute over the mean distance: 800 ms would give 75 beats a minute.
    EXPECT_NEAR(std::stod(good["heart_rate_bpm"]), 60000.0 / mean, 0.05);
}

TEST(Index, JsonLinesAreTypedAndAgreeWithTheCsv) {
    const Archive archive;
    const ToolRun csv = runTool({"index", "-q", archive.folder.path().string()});
    const ToolRun json = runTool({"index", "-q", "--json", archive.folder.path().string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto lines = linesOf(json.out);
    // One line per file and no header, where the CSV has seven lines.
    ASSERT_EQ(lines.size(), 6u);
    // Taking rows by line number relies on the output being sorted by path: good.rec comes first
    // and sub/noise.rec last.
    const nlohmann::json first = nlohmann::json::parse(lines[0]);  // good.rec
    EXPECT_TRUE(first["size"].is_number_integer());
    EXPECT_TRUE(first["quality_ok"].is_boolean());
    EXPECT_TRUE(first["rr_mean_ms"].is_number());
    const nlohmann::json noise = nlohmann::json::parse(lines[5]);
    EXPECT_EQ(noise["path"], archive.path("sub/noise.rec"));
    // A file that is no record has no beat count, and null keeps that apart from a count of 0.
    EXPECT_TRUE(noise["beat-count"].is_null());
    // The same rows either way.
    host::PreviousIndex fromCsv, fromJson;
    std::string error;
    ASSERT_TRUE(host::readIndex(csv.out, fromCsv, error)) << error;
    ASSERT_TRUE(host::readIndex(json.out, fromJson, error)) << error;
    // Both forms must read back to equal rows, so the null above has to come out the same as the
    // matching CSV cell.
    EXPECT_EQ(fromCsv, fromJson);
}

// Four runs share one index file, each replacing it and being compared with what the run before
// left. Kept rows still count towards the 4 not good. The index lies inside the walked folder, yet
// the total stays 6.
TEST(Index, ASecondRunKeepsTheRowsOfUnchangedFiles) {
    const Archive archive;
    const std::string index = archive.path("index.csv");
    ASSERT_EQ(runTool({"index", "-q", archive.folder.path().string(), "-o", index}).exitCode, 0);
    const std::string before = readText(index);
    const ToolRun again = runTool({"index", archive.folder.path().string(), "-o", index});
    EXPECT_EQ(again.err, "ecgplug index: 6 files, 5 kept from the previous index, 4 not good records\n")
        << "every file read before is kept; the dangling link, never read, is looked at again";
    EXPECT_EQ(readText(index), before);

    // The other layout is used so that the row itself must change; a stale row would still say
    // Compact.
    writeFixture(archive.folder, "good.rec", RecordLayout::Extended);  // changed in place
    const ToolRun changed = runTool({"index", archive.folder.path().string(), "-o", index});
    EXPECT_EQ(changed.err, "ecgplug index: 6 files, 4 kept from the previous index, 4 not good records\n");
    EXPECT_EQ(rowsByPath(readText(index))[archive.path("good.rec")]["layout"], "Extended");

    const ToolRun fresh = runTool({"index", "--no-resume", archive.folder.path().string(), "-o", index});
    EXPECT_EQ(fresh.err, "ecgplug index: 6 files, 0 kept from the previous index, 4 not good records\n");
}

// Comparing the whole output also fixes the order of the rows, whichever thread finishes first.
// The count of 7, a header and six rows, keeps two empty outputs from passing as equal.
TEST(Index, ManyThreadsGiveTheSameIndexAsOne) {
    const Archive archive;
    const ToolRun one = runTool({"index", "-q", "--jobs", "1", archive.folder.path().string()});
    const ToolRun many = runTool({"index", "-q", "--jobs", "8", archive.folder.path().string()});
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(linesOf(one.out).size(), 7u);
}

// Quality flags: the clean synthetic leads have none; each fault made in lead
// V2 flags V2 alone, by the flag it is meant to trip.
TEST(IndexQuality, EachFaultTripsItsOwnFlag) {
    constexpr double kScale = 1.25;  // microvolts per unit
    const host::LeadSamples clean = syntheticLeads(kScale);
    // The starting point must have no flags, or a flag found later could not be put down to the
    // fault.
    for (const host::LeadQuality& lead : host::leadQuality(clean, kScale))
        EXPECT_FALSE(lead.flat || lead.clipped || lead.mains || lead.wander);

    constexpr int kV2 = 3;  // WaveBlock position
    // This must stay without captures, since +units below turns it into a plain function pointer.
    // It can use kScale because that is a compile-time constant. Example: 300 microvolts become
    // 240 units.
    const auto units = [](double microvolts) { return microvolts / kScale; };
    struct Fault {
        const char* name;
        // The converter is handed in as an argument because the functions in the table capture
        // nothing and so cannot reach the local units.
        double (*change)(double sample, std::size_t index, double (*units)(double));
        bool host::LeadQuality::*flag;
    };
    const Fault faults[] = {
        {"flat", [](double, std::size_t, double (*)(double)) { return 3.0; }, &host::LeadQuality::flat},
        {"clipped", [](double sample, std::size_t, double (*u)(double)) { return std::min(sample, u(300.0)); },
         &host::LeadQuality::clipped},
        {"mains", [](double sample, std::size_t i, double (*u)(double)) {
             // A 50 Hz sine at 500 samples a second, so 10 samples a cycle, 40 microvolts (32
             // units) high.
             return sample + u(40.0) * std::sin(2 * std::numbers::pi * 50.0 * static_cast<double>(i) / 500.0); },
         &host::LeadQuality::mains},
        {"wander", [](double sample, std::size_t i, double (*u)(double)) {
             // At 0.1 Hz one cycle takes 5000 samples, or 10 seconds; 800 microvolts are 640
             // units.
             return sample + u(800.0) * std::sin(2 * std::numbers::pi * 0.1 * static_cast<double>(i) / 500.0); },
         &host::LeadQuality::wander},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A fresh copy for each fault, so that faults do not add up.
        host::LeadSamples leads = clean;
        for (std::size_t i = 0; i < leads[kV2].size(); ++i)
            leads[kV2][i] = static_cast<std::int16_t>(std::lround(fault.change(leads[kV2][i], i, +units)));
        const auto found = host::leadQuality(leads, kScale);
        for (int lead = 0; lead < host::kLeads; ++lead) {
            const host::LeadQuality& quality = found[static_cast<std::size_t>(lead)];
            EXPECT_EQ(quality.*fault.flag, lead == kV2) << "lead " << lead;
            // Adding the four flags as 0 or 1 catches a fault that also trips a second flag on V2,
            // which the check above would miss.
            const int flags = quality.flat + quality.clipped + quality.mains + quality.wander;
            EXPECT_EQ(flags, lead == kV2 ? 1 : 0) << "lead " << lead;
        }
    }
}

}  // namespace
}  // namespace clitest
