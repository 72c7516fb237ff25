// The CSV and WFDB readers that feed prepareSignal.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "writer/input/csv_signal.h"
#include "writer/input/wfdb_signal.h"

namespace {

using ecgplug::writer::readSignalCsv;
using ecgplug::writer::readWfdbRecord;
using ecgplug::writer::SignalInput;

// The text goes in with its length, so the empty table of the refusal test reaches the reader as
// zero bytes.
bool readCsv(const std::string& text, SignalInput& input, std::string& error) {
    return readSignalCsv(text.data(), text.size(), input, error);
}

TEST(SignalCsv, ReadsTheFormsTablesComeIn) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text holds the same numbers, so one set of expectations fits all. The third has a blank
    // line between its rows and no line end after the last, and the fourth has a column that names
    // no lead, whose letters must not be taken for bad numbers.
    const Case cases[] = {
        {"plain", "I,II,V1\n1,2,3\n4,5,6\n"},
        {"bom, quotes, crlf", "\xEF\xBB\xBF\"I\",\"II\",\"V1\"\r\n1,\"2\",3\r\n4,5,6\r\n"},
        {"semicolons, lower case, spaces", "i ; ii ; v1\n1 ; 2 ; 3\n\n4 ; 5 ; 6"},
        {"tabs and a column of something else", "I\tII\tnote\tV1\n1\t2\tx\t3\n4\t5\ty\t6\n"},
    };
    for (const Case& c : cases) {
        SignalInput input;
        std::string error;
        ASSERT_TRUE(readCsv(c.text, input, error)) << c.name << ": " << error;
        ASSERT_EQ(input.leads.size(), 3u) << c.name;
        EXPECT_EQ(input.leads[0], (std::vector<double>{1, 4})) << c.name;
        EXPECT_EQ(input.leads[1], (std::vector<double>{2, 5})) << c.name;
        EXPECT_EQ(input.leads[2], (std::vector<double>{3, 6})) << c.name;
        // Rows count from 1 with the header as the first, so the samples start in row 2. The row
        // numbers in the error messages count the same way.
        EXPECT_EQ(input.firstRow, 2);
    }
}

TEST(SignalCsv, TakesTheRateFromATimeColumn) {
    SignalInput input;
    std::string error;
    // The name of the column gives its unit: steps of 10 in time_ms are 10 ms, or 100 samples per
    // second. The plain name Time below means seconds, where a step of 0.002 gives 500.
    ASSERT_TRUE(readCsv("time_ms,I\n0,1\n10,2\n20,3\n30,4\n", input, error)) << error;
    EXPECT_DOUBLE_EQ(input.samplesPerSecond, 100.0);
    ASSERT_TRUE(readCsv("Time,I\n0,1\n0.002,2\n0.004,3\n", input, error)) << error;
    EXPECT_DOUBLE_EQ(input.samplesPerSecond, 500.0);
}

TEST(SignalCsv, RefusesATimeColumnThatIsNotEvenlySpaced) {
    // A gap (samples missing) or time going back would otherwise be read as
    // another rate and every sample moved in time by the resampling.
    auto table = [](double gapAt, double gap) {
        std::string text = "time,I\n";
        for (int n = 0; n < 1000; ++n) {
            // The gap is added to every time from that sample on, so just one step is uneven and
            // the rest keep their 2 ms.
            const double t = n / 500.0 + (n >= gapAt ? gap : 0.0);
            text += std::to_string(t) + "," + std::to_string(n % 7) + "\n";
        }
        return text;
    };
    SignalInput input;
    std::string error;
    // The time jumps from 0.998 to 1.5 at sample 500. Sample 0 stands in row 2, below the header,
    // so the message names row 502.
    EXPECT_FALSE(readCsv(table(500, 0.5), input, error));
    EXPECT_NE(error.find("row 502, column time: the times are not evenly spaced"), std::string::npos) << error;
    // At sample 300 the time falls from 0.598 to 0.4, so a step backwards is refused like a gap.
    EXPECT_FALSE(readCsv(table(300, -0.2), input, error));
    EXPECT_NE(error.find("not evenly spaced"), std::string::npos) << error;
    // Times rounded to the millisecond at 360 Hz are even enough.
    std::string rounded = "t_ms,I\n";
    // The true step is 2.78 ms, so the rounded times run 0, 3, 6, 8 with steps of 3, 3 and 2 ms.
    // The check has to allow such unevenness.
    for (int n = 0; n < 3600; ++n) rounded += std::to_string(static_cast<long>(std::lround(n * 1000.0 / 360))) + ",1\n";
    ASSERT_TRUE(readCsv(rounded, input, error)) << error;
    // A single rounded step of 3 ms would give 333 samples per second. Over the whole table it is
    // 3599 steps in 9.997 s, about 360.01, which is within the tolerance.
    EXPECT_NEAR(input.samplesPerSecond, 360.0, 0.05);
}

TEST(SignalCsv, TakesTheUnitsFromAUnitsRow) {
    SignalInput input;
    std::string error;
    // The second row holds a unit for the time column as well as for the leads, and it moves the
    // first sample to row 3. The samples stay in millivolts as written; only the units field tells
    // so.
    ASSERT_TRUE(readCsv("time_s,I,II\ns,mV,mV\n0,1,2\n0.002,3,4\n0.004,3,4\n", input, error)) << error;
    EXPECT_EQ(input.units, ecgplug::writer::SignalUnits::Millivolts);
    EXPECT_EQ(input.leads[0], (std::vector<double>{1, 3, 3}));
    EXPECT_EQ(input.firstRow, 3);
    EXPECT_DOUBLE_EQ(input.samplesPerSecond, 500.0);
    // The row is then taken for samples, and its first cell fails as a number.
    EXPECT_FALSE(readCsv("I,II\nmV,uV\n1,2\n", input, error));  // units that disagree are no units row
    EXPECT_NE(error.find("row 2, column I: 'mV'"), std::string::npos) << error;
}

TEST(SignalCsv, TakesTheUnitsFromTheColumnNames) {
    SignalInput input;
    std::string error;
    ASSERT_TRUE(readCsv("time (s),I (mV),II (mV)\n0,1,2\n0.002,3,4\n0.004,3,4\n", input, error)) << error;
    EXPECT_EQ(input.units, ecgplug::writer::SignalUnits::Millivolts);
    // The unit in brackets is taken off the name, so later steps see the plain lead name.
    EXPECT_EQ(input.leadNames, (std::vector<std::string>{"I", "II"}));
    EXPECT_EQ(input.leads[1], (std::vector<double>{2, 4, 4}));
    EXPECT_DOUBLE_EQ(input.samplesPerSecond, 500.0);
    // Units that disagree, or a unit that is none, leave the units to be told.
    for (const char* csv : {"I (mV),II (uV)\n1,2\n", "I (adu),II (adu)\n1,2\n"}) {
        // A new input is needed here, as the one above already holds Millivolts, which a reader
        // that left the units alone would seem to confirm.
        SignalInput other;
        ASSERT_TRUE(readCsv(csv, other, error)) << error;
        // Unlike a units row whose units disagree, such column names do not make the read fail.
        EXPECT_EQ(other.units, ecgplug::writer::SignalUnits::Detect) << csv;
    }
}

TEST(SignalCsv, RefusesWithRowAndColumn) {
    // Row numbers include the header. The hexadecimal forms are listed because the C library's
    // strtod would accept them, so the reader must refuse them itself. The last text has a quote
    // that is never closed.
    const std::pair<std::string, const char*> cases[] = {
        {"I,II\n1,2\n3,abc\n", "row 3, column II: 'abc' is not a number"},
        {"I,II\n1,2\n3,\n", "row 3, column II: '' is not a number"},
        {"I,II\n1,2\n3,0x10\n", "row 3, column II: '0x10' is not a number"},  // no hexadecimal
        {"I,II\n1,2\n3,0x1p4\n", "row 3, column II: '0x1p4' is not a number"},
        {"I,II\n1,2\n3\n", "row 3: 1 cells, the header has 2"},
        {"1,2\n3,4\n", "row 1: a header row naming the leads"},
        {"a,b\n3,4\n", "row 1: no column names a lead"},
        {"", "empty"},
        {"I,II\n\"1,2\n", "not a CSV file"},
    };
    for (const auto& [text, fragment] : cases) {
        SignalInput input;
        std::string error;
        EXPECT_FALSE(readCsv(text, input, error)) << text;
        EXPECT_NE(error.find(fragment), std::string::npos) << text << " -> " << error;
    }
}

// Each test gets a folder of its own, with the test's name in its path, so tests that run side by
// side do not overwrite each other's records. TearDown runs after a failed ASSERT too, so the
// folder does not stay behind.
class WfdbRecord : public ::testing::Test {
protected:
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("ecgplug-wfdb-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Binary mode keeps a sample byte equal to a line feed from being expanded on Windows. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // read.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
};

TEST_F(WfdbRecord, ReadsFormat16WithOffsetGainBaselineAndUnits) {
    // Two signals interleaved, after a 4-byte preamble: (-5, 1000), (7, -32768 = no sample).
    const std::int16_t values[] = {-5, 1000, 7, -32768};
    std::string bytes = "abcd";
    for (std::int16_t v : values) {
        // The bytes are taken from the unsigned form, low byte first: -5 is 0xFFFB and is written
        // as FB FF.
        const auto u = static_cast<std::uint16_t>(v);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    write("r.mat", bytes);
    // The +4 skips the preamble. The first signal has the gain 200 per mV and the baseline -5 in
    // brackets, while the second has neither a baseline nor millivolts, so both forms are read
    // from one file.
    write("r.hea", "# comment\nr 2 360 2\nr.mat 16+4 200(-5)/mV 16 0 0 0 0 I\nr.mat 16+4 2/uV 16 0 0 0 0 v1\n");
    SignalInput input;
    std::string error;
    // The path given is that of the sample file, and the reader has to find the header beside it.
    ASSERT_TRUE(readWfdbRecord((folder / "r.mat").string(), input, error)) << error;
    EXPECT_DOUBLE_EQ(input.samplesPerSecond, 360.0);
    EXPECT_EQ(input.leadNames, (std::vector<std::string>{"I", "v1"}));
    ASSERT_EQ(input.leads[0].size(), 2u);
    EXPECT_DOUBLE_EQ(input.leads[0][0], 0.0);               // (-5 - -5) / 200 mV
    // The result is 0.06 mV, or 60 microvolts: leads come out in microvolts whatever unit the
    // header states.
    EXPECT_DOUBLE_EQ(input.leads[0][1], 12.0 / 200 * 1000);  // (7 + 5) / 200 mV in uV
    EXPECT_DOUBLE_EQ(input.leads[1][0], 500.0);              // 1000 / 2 uV
    // The lowest 16-bit value marks a missing sample and becomes NaN, not -16384 microvolts.
    EXPECT_TRUE(std::isnan(input.leads[1][1]));
}

TEST_F(WfdbRecord, GivesTheMicrovoltsACsvOfTheSameSamplesGives) {
    // 1000 adu/mV is 1 uV an adu: every sample a whole number of microvolts, as the
    // CSV beside such a record says, so that both make the same record. Units in
    // lower case ("mv"), as some archives write them, are millivolts too.
    std::string bytes;
    std::vector<double> expected;
    // The range runs through negative and positive values, 858 in all, so a rounding error that
    // only some of them have is found.
    for (int v = -3000; v <= 3000; v += 7) {
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
        expected.push_back(v);
    }
    write("w.dat", bytes);
    for (const char* units : {"mV", "mv"}) {
        write("w.hea", std::string("w 1 500\nw.dat 16 1000/") + units + " 16 0 0 0 0 V1\n");
        SignalInput input;
        std::string error;
        ASSERT_TRUE(readWfdbRecord((folder / "w.hea").string(), input, error)) << units << ": " << error;
        // The comparison is exact, so a conversion that leaves a sample off by the last bit fails.
        ASSERT_EQ(input.leads[0], expected) << units;
    }
}

TEST_F(WfdbRecord, ReadsFormat212) {
    // Samples 1, -2, 2047, 0 in pairs of three bytes: the low 8 bits of the first,
    // the high 4 bits of the second then of the first, the low 8 bits of the second.
    write("s.dat", std::string("\x01\xF0\xFE\xFF\x07\x00", 6));
    write("s.hea", "s 1 500\ns.dat 212 1000 12 0 0 0 0 II\n");
    SignalInput input;
    std::string error;
    ASSERT_TRUE(readWfdbRecord((folder / "s.hea").string(), input, error)) << error;
    // The header states no sample count, so it follows from the file: two groups of three bytes
    // hold two samples each.
    ASSERT_EQ(input.leads[0].size(), 4u);
    EXPECT_DOUBLE_EQ(input.leads[0][0], 1.0);
    EXPECT_DOUBLE_EQ(input.leads[0][1], -2.0);
    EXPECT_DOUBLE_EQ(input.leads[0][2], 2047.0);
    EXPECT_DOUBLE_EQ(input.leads[0][3], 0.0);
}

TEST_F(WfdbRecord, RefusesWhatItDoesNotTake) {
    const std::pair<std::string, const char*> cases[] = {
        {"t 1 500\nt.dat 80 200 8 0 0 0 0 I\n", "format 80"},
        {"t 1 500 100\nt.dat 16 200 16 0 0 0 0 I\n", "holds 2 samples per signal, the header says 100"},
        {"t 2 500\nt.dat 16 200 16 0 0 0 0 I\n", "2 signals announced, 1 described"},
        {"t 1 500\nt.dat 16 200/furlong 16 0 0 0 0 I\n", "gain 200/furlong"},
    };
    // The sample file exists and holds two 16-bit samples, so each refusal comes from the header,
    // and the count message can say 2 against 100.
    write("t.dat", std::string(4, '\0'));
    for (const auto& [header, fragment] : cases) {
        write("t.hea", header);
        SignalInput input;
        std::string error;
        EXPECT_FALSE(readWfdbRecord((folder / "t.hea").string(), input, error)) << header;
        EXPECT_NE(error.find(fragment), std::string::npos) << header << " -> " << error;
    }
    SignalInput input;
    std::string error;
    // A header that does not exist must give an error that names the file, not an empty signal.
    EXPECT_FALSE(readWfdbRecord((folder / "none.hea").string(), input, error));
    EXPECT_NE(error.find("none.hea"), std::string::npos) << error;
}

}  // namespace
