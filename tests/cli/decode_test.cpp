// ecgplug decode: the CSV's shape, and every value against the WaveBlock that
// the library decodes for the same record.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli_harness.h"
#include "fixture_records.h"
#include "host/microvolt_scale.h"

namespace clitest {
namespace {

// Entry i here and entry i of the item list below describe the same column, so the two must be
// reordered together. The augmented leads come before V1 although their item codes, 3708 to 3711,
// are higher than those of V1 to V6.
const char* const kLeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
// Items of the CSV's lead columns, in column order, for the 10 s leads.
constexpr std::uint16_t kColumnItems[12] = {3700, 3701, 3708, 3709, 3710, 3711, 3702, 3703, 3704, 3705, 3706, 3707};

// A line with n commas gives n + 1 cells: "a,,b" gives three with an empty one in the middle, and
// an empty line gives one empty cell. Quotes have no special meaning here.
std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    // The condition both searches and stores the position; the step then moves past that comma, so
    // at stays at the start of the next cell.
    for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1)
        cells.push_back(line.substr(at, comma - at));
    // What follows the last comma is a cell too, even when empty, so a trailing comma shows up as
    // a wrong cell count.
    cells.push_back(line.substr(at));
    return cells;
}

// Raw expects the library's integers unchanged under the unit "adu"; Microvolts expects them
// multiplied by the scale under "uV".
enum class Values { Microvolts, Raw };
enum class Units { InNames, InARow };

// The CSV holds the library's samples of items first + column offset, in units
// or at `scale` microvolts a unit, one row per sample with its time; the units
// in the header's names ("I (uV)"), or with --units-row in a line of their own.
void expectCsvMatches(const std::string& csv, LibraryView& view, bool reference, Values values,
                      Units layout = Units::InNames) {
    const auto lines = linesOf(csv);
    // At 0.002 s a row, 5000 rows are the 10 s of the rhythm leads and 600 rows are 1.2 s of the
    // reference leads.
    const std::size_t rows = reference ? 600 : 5000;
    const std::size_t headerLines = layout == Units::InARow ? 2 : 1;
    // This guards the indexing of lines below. A failed ASSERT leaves just this helper, so the
    // caller still goes on to its next combination of options.
    ASSERT_EQ(lines.size(), rows + headerLines);
    const std::string unit = values == Values::Raw ? "adu" : "uV";
    // With Units::InARow the file begins "time_s,I,II,..." and then "s,uV,uV,..."; otherwise it
    // has the one line "time (s),I (uV),II (uV),...".
    std::string header = layout == Units::InARow ? "time_s" : "time (s)";
    std::string unitsRow = "s";
    for (const char* name : kLeadNames) {
        header += layout == Units::InARow ? "," + std::string(name) : "," + std::string(name) + " (" + unit + ")";
        unitsRow += "," + unit;
    }
    EXPECT_EQ(lines[0], header);
    if (layout == Units::InARow) {
        EXPECT_EQ(lines[1], unitsRow);
    }
    std::vector<std::vector<std::int16_t>> columns;
    for (const std::uint16_t item : kColumnItems) {
        // A reference lead's item lies 30 above the rhythm item of the same lead, so 3700 becomes
        // 3730. The addition yields an int, hence the cast back.
        columns.push_back(view.samples(static_cast<std::uint16_t>(reference ? item + 30 : item)));
        // The row loop indexes these vectors without a check of its own, so a lead of another
        // length has to stop the comparison here.
        ASSERT_EQ(columns.back().size(), rows) << "item " << item;
    }
    const double scale = reference ? ecgplug::host::kReferenceMicrovoltsPerUnit : ecgplug::host::kRhythmMicrovoltsPerUnit;
    for (std::size_t row = 0; row < rows; ++row) {
        const auto cells = cellsOf(lines[row + headerLines]);
        // One time cell and twelve leads.
        ASSERT_EQ(cells.size(), 13u) << "row " << row;
        char time[16];
        // The time is compared as text, which pins the three decimals as well: row 1 must read
        // "0.002" and row 4999 "9.998".
        std::snprintf(time, sizeof time, "%.3f", static_cast<double>(row) * 0.002);
        ASSERT_EQ(cells[0], time);
        for (std::size_t column = 0; column < 12; ++column) {
            const std::int16_t units = columns[column][row];
            if (values == Values::Raw) {
                // Compared as text, so "5.0" for a sample of 5 would fail.
                ASSERT_EQ(cells[column + 1], std::to_string(units)) << "row " << row << " column " << column;
            } else {
                // The equality is exact on purpose: the printed decimals must parse back to the
                // very double that the product gives, with no tolerance for rounding in the CSV.
                ASSERT_EQ(std::stod(cells[column + 1]), units * scale) << "row " << row << " column " << column;
            }
        }
    }
}

// Decodes the record once through the library, then runs the tool for the eight combinations of
// reference, raw and units row, and holds each CSV against that one decode.
void checkDecode(const fs::path& record) {
    SCOPED_TRACE(record.string());
    ScratchFolder folder;
    LibraryView view(readBytes(record));
    ASSERT_TRUE(view.decode());
    for (const bool reference : {false, true}) {
        for (const Values values : {Values::Microvolts, Values::Raw}) {
            for (const Units units : {Units::InNames, Units::InARow}) {
                // The eight runs share one output path, so from the second run on the tool also
                // has to replace an existing file. The CSV is therefore read back before the next
                // run.
                std::vector<std::string> arguments = {"decode", record.string(), "-o", (folder / "out.csv").string()};
                if (reference) arguments.push_back("--reference");
                if (values == Values::Raw) arguments.push_back("--raw");
                if (units == Units::InARow) arguments.push_back("--units-row");
                const ToolRun run = runTool(arguments);
                ASSERT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err, "");
                expectCsvMatches(readText(folder / "out.csv"), view, reference, values, units);
            }
        }
    }
    // After eight writes to the same name, neither a temporary file nor a backup may be left
    // beside it.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.csv"});
}

TEST(Decode, CsvHoldsTheDecodedLeadsOfWriterRecords) {
    for (const auto layout : {ecgplug::RecordLayout::Compact, ecgplug::RecordLayout::Extended}) {
        // The records get a folder of their own because checkDecode lists its own scratch folder
        // and expects nothing but the CSV there.
        ScratchFolder records;
        checkDecode(writeFixture(records, "fixture.rec", layout));
    }
}

TEST(Decode, CsvHoldsTheDecodedLeadsOfTheSampleRecords) {
    const auto samples = decodableSamples();
    // GTEST_SKIP returns from the test, so a checkout without samples is reported as skipped and
    // not as passed.
    if (samples.empty()) GTEST_SKIP() << "no decodable sample record in examples/";
    for (const fs::path& sample : samples) checkDecode(sample);
}

TEST(Decode, DashWritesTheSameCsvToStandardOutput) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "fixture.rec");
    const ToolRun toFile = runTool({"decode", record.string(), "-o", (folder / "out.csv").string()});
    const ToolRun toStdout = runTool({"decode", record.string(), "-o", "-"});
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    // Both runs use the same record, so the two outputs must agree to the byte, header and line
    // ends included.
    EXPECT_EQ(toStdout.out, readText(folder / "out.csv"));
    EXPECT_EQ(toStdout.err, "");
}

TEST(Decode, LeadsAndTimeSpanSelectColumnsAndRows) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "fixture.rec");
    LibraryView view(readBytes(record));
    ASSERT_TRUE(view.decode());
    // The lower-case "v5" is accepted, and the columns come in the order asked for, not in the
    // usual lead order.
    const ToolRun run = runTool({"decode", record.string(), "--leads", "v5,II", "--from", "1", "--to", "1.01", "-o", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = linesOf(run.out);
    // The end of the span is exclusive: 1.01 s would be sample 505, and the last row is sample
    // 504.
    ASSERT_EQ(lines.size(), 6u) << run.out;  // header, 5 rows from 1.000 s to 1.008 s
    EXPECT_EQ(lines[0], "time (s),V5 (uV),II (uV)");
    const auto v5 = view.samples(3706);
    const auto ii = view.samples(3701);
    for (std::size_t row = 0; row < 5; ++row) {
        const auto cells = cellsOf(lines[row + 1]);
        ASSERT_EQ(cells.size(), 3u);
        // Times go on counting from the start of the record; they do not restart at zero with the
        // span.
        EXPECT_EQ(std::stod(cells[0]), 1.0 + 0.002 * static_cast<double>(row));
        // The span starts at 1 s, and 1 / 0.002 = 500, so CSV row 0 is sample 500 of the lead.
        EXPECT_EQ(std::stod(cells[1]), v5[500 + row] * ecgplug::host::kRhythmMicrovoltsPerUnit);
        EXPECT_EQ(std::stod(cells[2]), ii[500 + row] * ecgplug::host::kRhythmMicrovoltsPerUnit);
    }
    // An unknown lead, one lead named twice in different case, a span that ends before it starts,
    // and an end beyond the 10 s of the record.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--leads", "V7"},
                                                std::vector<std::string>{"--leads", "I,i"},
                                                std::vector<std::string>{"--from", "3", "--to", "2"},
                                                std::vector<std::string>{"--to", "11"}}) {
        std::vector<std::string> arguments = {"decode", record.string(), "-o", (folder / "x.csv").string()};
        arguments.insert(arguments.end(), bad.begin(), bad.end());
        const ToolRun refused = runTool(arguments);
        EXPECT_EQ(refused.exitCode, 2) << bad[1];
        // The message must name the option at fault; both time cases share the wording
        // "--from/--to".
        EXPECT_NE(refused.err.find(bad[0] == "--leads" ? "--leads" : "--from/--to"), std::string::npos) << refused.err;
    }
    // The good run wrote to standard output and the refused ones must stop before they create
    // x.csv, so the record is still alone.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"fixture.rec"});
}

TEST(Decode, SeveralFilesGoToAFolderOneCsvEach) {
    ScratchFolder folder;
    const fs::path first = writeFixture(folder, "a.rec");
    const fs::path second = writeFixture(folder, "b.rec", ecgplug::RecordLayout::Extended);
    fs::create_directory(folder / "csv");
    // The trailing slash marks the output as a folder; the path object itself yields none.
    const ToolRun run = runTool({"decode", first.string(), second.string(), "-o", (folder / "csv").string() + "/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ToolRun one = runTool({"decode", second.string(), "-o", "-"});
    // The second file of the batch is the one compared: it has the other layout, so anything
    // carried over from the first record would show here.
    EXPECT_EQ(readText(folder / "csv" / "b.csv"), one.out);
    EXPECT_TRUE(fs::exists(folder / "csv" / "a.csv"));
    // Two inputs cannot share one CSV, so a file name after -o is a usage error with exit code 2.
    const ToolRun notAFolder = runTool({"decode", first.string(), second.string(), "-o", (folder / "x.csv").string()});
    EXPECT_EQ(notAFolder.exitCode, 2);
    EXPECT_NE(notAFolder.err.find("give -o a folder"), std::string::npos) << notAFolder.err;
}

TEST(Decode, AFailedDecodeLeavesAnEarlierOutputAsItWas) {
    ScratchFolder folder;
    const fs::path output = folder / "out.csv";
    writeBytes(output, Bytes{'o', 'l', 'd'});
    Bytes record = fixtureRecord(ecgplug::RecordLayout::Compact);
    // Half a record can be opened but not decoded, so the failure comes from the data and gives
    // exit code 1, not the 2 of a usage error.
    record.resize(record.size() / 2);
    writeBytes(folder / "half.rec", record);
    const ToolRun run = runTool({"decode", (folder / "half.rec").string(), "-o", output.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readText(output), "old");
    // The listing shows that the failed run left no partial or temporary file behind either.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"half.rec", "out.csv"}));
}

}  // namespace
}  // namespace clitest
