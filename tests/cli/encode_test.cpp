// ecgplug encode: a CSV of microvolts in, a record of the chosen layout out,
// whose fields hold the --set values and whose decoded leads (through `decode`)
// give the microvolts back within the format's loss; bad input refused cleanly.
#include <gtest/gtest.h>

#include <cmath>

#include "cli_harness.h"
#include "host/lead_names.h"
#include "synthetic_ecg.h"

namespace clitest {
namespace {

// The column order of the generated files. syntheticCsv fills its cells through kReadingOrder,
// which has to agree with these names, or samples would land under the wrong lead.
constexpr const char* kCsvHeader = "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6";

// The synthetic recording as integer microvolts, in reading order, `rows` rows.
std::string syntheticCsv(std::size_t rows = 5000) {
    // The samples are indexed by lead first and row second, while the CSV is written row by row,
    // so the inner loop below picks a different lead for each cell.
    const ecgplug::host::LeadSamples leads = syntheticLeads(1.0);
    std::string csv = std::string(kCsvHeader) + "\n";
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < 12; ++column) {
            if (column != 0) csv += ',';
            // Past row 4999 the recording starts over: 5100 rows end with a repeat of rows 0 to
            // 99. This lets a test ask for more than 10 s at 500 Hz.
            csv += std::to_string(leads[static_cast<std::size_t>(ecgplug::host::kReadingOrder[column])][row % 5000]);
        }
        csv += '\n';
    }
    return csv;
}

// Turns CSV text into twelve columns of numbers. skipColumns passes over leading cells, as in
// decoded output, which has one before the leads; firstLine passes over heading rows, whose words
// std::stod would throw on.
std::vector<std::vector<double>> csvColumns(const std::string& csv, std::size_t skipColumns,
                                            std::size_t firstLine = 1) {
    std::vector<std::vector<double>> columns(12);
    const auto lines = linesOf(csv);
    for (std::size_t line = firstLine; line < lines.size(); ++line) {
        std::size_t at = 0;
        for (std::size_t cell = 0; cell < 12 + skipColumns; ++cell) {
            const std::size_t comma = lines[line].find(',', at);
            // In the last cell find returns npos, and substr cuts the huge count down to the end
            // of the line. The sum below then wraps to 0, which does no harm because the loop ends
            // there.
            if (cell >= skipColumns) columns[cell - skipColumns].push_back(std::stod(lines[line].substr(at, comma - at)));
            at = comma + 1;
        }
    }
    return columns;
}

// Root-mean-square difference over root-mean-square signal, means removed.
double relativeError(const std::vector<double>& signal, const std::vector<double>& decoded) {
    // Taking out both means makes a constant offset between the two signals cost nothing; the
    // result measures shape and amplitude.
    double meanSignal = 0;
    double meanDecoded = 0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        meanSignal += signal[i] / static_cast<double>(signal.size());
        meanDecoded += decoded[i] / static_cast<double>(signal.size());
    }
    double error = 0;
    double power = 0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double s = signal[i] - meanSignal;
        const double d = decoded[i] - meanDecoded;
        error += (s - d) * (s - d);
        power += s * s;
    }
    return std::sqrt(error / power);
}

// A full round trip through the command line for each layout: the CSV is encoded, the record is
// inspected through the library, then `decode` turns it back into columns that are compared with
// the input.
TEST(Encode, MakesRecordsOfBothLayoutsThatDecodeBackToTheMicrovolts) {
    ScratchFolder folder;
    const fs::path csv = folder / "ecg.csv";
    const std::string input = syntheticCsv();
    writeBytes(csv, Bytes(input.begin(), input.end()));
    for (const char* layout : {"compact", "extended"}) {
        SCOPED_TRACE(layout);
        const fs::path record = folder / (std::string(layout) + ".rec");
        const ToolRun run = runTool({"encode", csv.string(), "-o", record.string(), "--layout", layout, "--set",
                                     "name=Doe^Jane", "--set", "date=2011-05-04T09:30"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.rfind(record.string() + ": " + (layout[0] == 'c' ? "Compact" : "Extended") + " record, ", 0),
                  0u)
            << run.out;

        LibraryView view(readBytes(record));
        ASSERT_TRUE(view.valid());
        // Item 3016 tells the layouts apart: it must have a size in the Extended record and none
        // in the Compact one.
        EXPECT_EQ(view.sizeOf(3016) > 0, layout[0] == 'e') << "Extended-only item";
        EXPECT_EQ(view.text(3470), "Doe^Jane");
        // 2011 is 0x07DB, stored low byte first as DB 07, followed by month 5, day 4, 09:30 and
        // two zeros.
        EXPECT_EQ(view.item(3009), (Bytes{0xDB, 0x07, 5, 4, 9, 30, 0, 0}));
        const Bytes bytes = readBytes(record);
        EXPECT_EQ(ecgtest::getBe16(bytes, 20), ecgtest::expectedChecksum(bytes));
        // A missing item falls back to zeros and fails the comparison, instead of throwing on an
        // empty optional.
        EXPECT_GT(view.item(3717).value_or(Bytes{0, 0})[0], 8) << "about 12 beats in 10 s";

        const ToolRun decoded = runTool({"decode", record.string(), "-o", "-"});
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        const auto original = csvColumns(input, 0);
        const auto back = csvColumns(decoded.out, 1, 1);  // below the header, whose names carry the units
        for (std::size_t column = 0; column < 12; ++column) {
            // This has to stop the test on a mismatch, because relativeError indexes the decoded
            // column by the original's length.
            ASSERT_EQ(back[column].size(), 5000u);
            // 0.1 allows an error of a tenth of the lead's own root-mean-square amplitude, so weak
            // and strong leads are held to the same relative standard.
            EXPECT_LT(relativeError(original[column], back[column]), 0.1) << "column " << column;
        }
    }
}

// Encodes one input at both ends of the quality range and compares the results with each other. No
// absolute size or error is fixed, so the encoder can be tuned without touching this test as long
// as the order holds.
TEST(Encode, QualityTradesSizeForFidelity) {
    ScratchFolder folder;
    const fs::path csv = folder / "ecg.csv";
    const std::string input = syntheticCsv();
    writeBytes(csv, Bytes(input.begin(), input.end()));
    const auto columns = csvColumns(input, 0);
    std::vector<std::size_t> sizes;
    std::vector<double> errors;
    for (const char* quality : {"1", "100"}) {
        SCOPED_TRACE(quality);
        const fs::path record = folder / (std::string("q") + quality + ".rec");
        const fs::path decoded = folder / (std::string("q") + quality + ".csv");
        ASSERT_EQ(runTool({"encode", csv.string(), "-o", record.string(), "--quality", quality}).exitCode, 0);
        ASSERT_EQ(runTool({"decode", record.string(), "-o", decoded.string()}).exitCode, 0);
        sizes.push_back(readBytes(record).size());
        const Bytes text = readBytes(decoded);
        const auto back = csvColumns(std::string(text.begin(), text.end()), 1, 2);  // below the header and units rows
        double sum = 0.0;
        // The twelve relative errors are averaged, so a single lead may go against the trend
        // without failing the test.
        for (std::size_t lead = 0; lead < 12; ++lead) sum += relativeError(columns[lead], back[lead]);
        errors.push_back(sum / 12.0);
    }
    // Index 0 is quality 1 and index 1 is quality 100, in the order of the loop above.
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_GT(errors[0], errors[1]);
}

// --effort picks the search: 4 is the default's own, 0 the quickest, another record.
TEST(Encode, EffortPicksTheSearch) {
    ScratchFolder folder;
    const fs::path csv = folder / "ecg.csv";
    const std::string input = syntheticCsv();
    writeBytes(csv, Bytes(input.begin(), input.end()));
    std::vector<Bytes> records;
    // The first element is spelled out as a vector so that the list's element type can be deduced;
    // the bare braces after it would not supply one. It is empty and stands for a run without the
    // option.
    for (std::vector<std::string> effort : {std::vector<std::string>{}, {"--effort", "4"}, {"--effort", "0"}}) {
        const fs::path record = folder / ("e" + std::to_string(records.size()) + ".rec");
        std::vector<std::string> arguments = {"encode", csv.string(), "-o", record.string()};
        arguments.insert(arguments.end(), effort.begin(), effort.end());
        ASSERT_EQ(runTool(arguments).exitCode, 0);
        ASSERT_EQ(runTool({"check", record.string()}).exitCode, 0);
        records.push_back(readBytes(record));
    }
    // Comparing whole files also demands that encoding is repeatable: anything that varied from
    // run to run, such as a time stamp, would break this equality.
    EXPECT_EQ(records[0], records[1]);
    EXPECT_NE(records[0], records[2]);
}

// Each case spoils either the CSV or the options and must yield its own exit code, a single line
// of error text and no output file. Code 1 marks input that cannot be made into a record, 2 a bad
// option or --set, and 3, at the end, a file that is not there.
TEST(Encode, RefusesBadInputAndLeavesNoOutput) {
    ScratchFolder folder;
    const fs::path output = folder / "out.rec";
    const std::string good = syntheticCsv();
    std::string missingLead = good;
    // The replacement covers exactly the header's length, so the rows of samples stay as they
    // were.
    missingLead.replace(0, std::string(kCsvHeader).size(), "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,X6");
    std::string badCell = good;
    // The first line break at or after offset 2000 ends a row of samples; the letters go right
    // behind it, into the first cell of the next row, which is why the message names column I.
    badCell.replace(badCell.find('\n', 2000) + 1, 0, "abc");
    std::string nanCell = good;
    // The header counts as row 1, so the first samples are the row 2 of the message. The word nan
    // needs a case of its own because the C library's number parsing accepts it.
    const std::size_t firstRow = nanCell.find('\n') + 1;
    nanCell.replace(firstRow, nanCell.find(',', firstRow) - firstRow, "nan");
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::string> extra;
        int exitCode;
        const char* message;
    };
    // The sample counts sit close to the limits: 4999 rows at 500 Hz are 9.998 s, and 5100 rows
    // are 10.2 s, too few for a 10 s window that starts at 1 s. The layout-only-item case passes
    // no --layout and so relies on Compact being the default.
    const Case cases[] = {
        {"missing-lead", missingLead, {}, 1, "in.csv: no lead V6"},
        {"short", syntheticCsv(4999), {}, 1, "4999 samples at 500 Hz are 9.998 s; a record holds 10 s"},
        {"window-past-end", syntheticCsv(5100), {"--start", "1"}, 1, "window from 1 s runs past the end"},
        {"bad-cell", badCell, {}, 1, "column I: '"},
        {"nan-cell", nanCell, {}, 1, "row 2, column I: nan"},
        {"bad-set", good, {"--set", "date=1960-01-01"}, 2, "--set date=1960-01-01: the record keeps two year digits"},
        {"no-equals", good, {"--set", "name"}, 2, "expected ITEM=VALUE"},
        {"layout-only-item", good, {"--set", "text-3016=x"}, 2, "cannot be written in Compact records"},
        {"bad-layout", good, {"--layout", "wide"}, 2, "--layout"},
        {"quality-0", good, {"--quality", "0"}, 2, "--quality"},
        {"quality-101", good, {"--quality", "101"}, 2, "--quality"},
        {"effort-9", good, {"--effort", "9"}, 2, "--effort"},
        {"effort-negative", good, {"--effort", "-1"}, 2, "--effort"},
        {"max-error-0", good, {"--max-error", "0"}, 2, "--max-error"},
        {"max-error-nan", good, {"--max-error", "nan"}, 2, "--max-error: nan is not a number"},
        {"max-error-and-quality", good, {"--max-error", "40", "--quality", "20"}, 2, "--quality excludes --max-error"},
        // Finer than a coded step: no quality keeps within it, and no record is written.
        {"max-error-unreachable", good, {"--max-error", "0.5"}, 1, "no record keeps within 0.5 uV: at quality 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path csv = folder / "in.csv";
        writeBytes(csv, Bytes(c.csv.begin(), c.csv.end()));
        std::vector<std::string> arguments = {"encode", csv.string(), "-o", output.string()};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const auto errors = linesOf(run.err);
        // Exactly one line is required, so a second message about the same fault would fail here;
        // it also makes errors[0] below valid.
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        // The cases share one folder and one output name, and in.csv is overwritten each time, so
        // a partial out.rec from one case would show up at once.
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.csv"});
    }
    const ToolRun missing = runTool({"encode", (folder / "none.csv").string(), "-o", output.string()});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("none.csv: no such file"), std::string::npos);
}

}  // namespace
}  // namespace clitest
