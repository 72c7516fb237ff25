// The tool's safety rules, one row each: the files a row starts from, the
// command, the exit code, a fragment of what it says, and the files that must be
// byte for byte as they were. Rows that need a closer look (the bytes of an
// edited file, a link, a device) carry a check of their own.
#include <cctype>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cli_harness.h"
#include "fixture_records.h"
#include "host/lead_names.h"
#include "synthetic_ecg.h"

namespace clitest {
namespace {

using ecgplug::RecordLayout;

// Twelve leads in reading order, as microvolts, `rows` rows at 500 Hz.
using Table = std::vector<std::vector<double>>;

Table syntheticTable(std::size_t rows = 5000) {
    const ecgplug::host::LeadSamples leads = syntheticLeads(1.0);
    Table table(12);
    for (std::size_t column = 0; column < 12; ++column)
        for (std::size_t row = 0; row < rows; ++row)
            table[column].push_back(leads[static_cast<std::size_t>(ecgplug::host::kReadingOrder[column])][row % 5000]);
    return table;
}

// The row count comes from column 0, so the table must have a column and the others must be at
// least as long. The header is written as given and must name the columns in the table's order.
std::string csvOf(const Table& table, const char* header = "I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6") {
    std::string csv = std::string(header) + "\n";
    for (std::size_t row = 0; row < table[0].size(); ++row) {
        for (std::size_t column = 0; column < table.size(); ++column) {
            char cell[32];
            // %.10g prints whole microvolts without a decimal point and keeps the fraction of
            // millivolts, so -123 scaled by 1e-3 becomes -0.123. NaN and infinity come out as
            // "nan" and "inf", the words the encode rows look for. The comma goes before each cell
            // but the first, so no row ends in one.
            std::snprintf(cell, sizeof cell, "%s%.10g", column ? "," : "", table[column][row]);
            csv += cell;
        }
        csv += '\n';
    }
    return csv;
}

// Takes its own copy of the table, so `good` in inputTexts stays in microvolts for the inputs made
// after mv.csv.
Table scaled(Table table, double factor) {
    for (auto& column : table)
        for (double& v : column) v *= factor;
    return table;
}

void writeText(const fs::path& path, const std::string& text) { writeBytes(path, Bytes(text.begin(), text.end())); }

// The files every row starts from, made once: name and bytes.
const std::vector<std::pair<std::string, std::string>>& inputTexts() {
    // The lambda runs once, on the first call in a process; later calls get a reference to the
    // same texts. The inputs share `good`, so a variant must change a copy of it and never `good`
    // itself.
    static const auto texts = [] {
        std::vector<std::pair<std::string, std::string>> made;
        const Table good = syntheticTable();
        made.emplace_back("ok.csv", csvOf(good));
        made.emplace_back("mv.csv", csvOf(scaled(good, 1e-3)));
        Table nan = good;
        // Messages count file rows from 1 with the header as row 1, so index 5 is row 7. Column 8
        // is V3, which gives the "row 7, column V3" the rule expects.
        nan[8][5] = std::nan("");
        made.emplace_back("nan.csv", csvOf(nan));
        Table inf = good;
        // Index 100 is file row 102 by the same count, in column 0, lead I.
        inf[0][100] = INFINITY;
        made.emplace_back("inf.csv", csvOf(inf));
        std::string text = csvOf(good);
        // Goes in right after the header's line end, so the first cell of row 2 becomes "abc"
        // followed by its old number.
        text.replace(text.find('\n') + 1, 0, "abc");
        made.emplace_back("text.csv", text);
        // 4000 rows at 500 Hz are 8 s, too short for a record; the 6000 rows of long.csv are 12 s,
        // enough to cut 10 s from 1.5 s on.
        made.emplace_back("short.csv", csvOf(syntheticTable(4000)));
        made.emplace_back("long.csv", csvOf(syntheticTable(6000)));
        // Keeps one row in five: 1000 rows, which are 10 s at 100 Hz but only 2.000 s when taken
        // for 500 Hz. The two 100 Hz rules rest on that difference.
        Table slow(12);
        for (std::size_t column = 0; column < 12; ++column)
            for (std::size_t row = 0; row < 1000; ++row) slow[column].push_back(good[column][row * 5]);
        made.emplace_back("100hz.csv", csvOf(slow));
        Table spike = good;
        spike[0][617] = 90000.0;  // 1.234 s
        made.emplace_back("spike.csv", csvOf(spike));
        Table railed = good;
        // Every second row of column 1 is out of range, which makes the "lead II: 2500 of 5000" of
        // the rule. A single such sample, as in spike.csv, is clipped with a warning instead of
        // refused.
        for (std::size_t row = 0; row < 5000; row += 2) railed[1][row] = 60000.0;
        made.emplace_back("railed.csv", csvOf(railed));

        // A BOM, quoted lower-case names, ';', a time column and CRLF lines.
        std::string friendly = "\xEF\xBB\xBF\"time\";\"i\";\"ii\";\"iii\";\"avr\";\"avl\";\"avf\";\"v1\";\"v2\";\"v3\";\"v4\";\"v5\";\"v6\"\r\n";
        for (std::size_t row = 0; row < 5000; ++row) {
            char cell[32];
            // Rows are 0.002 s apart, so three decimals give each time exactly: row 617 is 1.234.
            std::snprintf(cell, sizeof cell, "%.3f", static_cast<double>(row) / 500.0);
            friendly += cell;
            for (std::size_t column = 0; column < 12; ++column) {
                std::snprintf(cell, sizeof cell, ";%.10g", good[column][row]);
                friendly += cell;
            }
            friendly += "\r\n";
        }
        made.emplace_back("friendly.csv", friendly);

        // The same leads as a WFDB record: 16-bit samples of 1 uV (gain 1000 per mV), interleaved.
        std::string header = "w 12 500 5000\n";
        const char* const names[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
        // All twelve signal lines name w.dat, so their order here must match the column order in
        // which the samples are written below.
        for (const char* name : names) header += std::string("w.dat 16 1000/mV 16 0 0 0 0 ") + name + "\n";
        made.emplace_back("w.hea", header);
        std::string samples;
        for (std::size_t row = 0; row < 5000; ++row)
            for (std::size_t column = 0; column < 12; ++column) {
                // The values are whole and within 16 bits, so the cast loses nothing. Going
                // through the unsigned type keeps the bit pattern for the split into low byte,
                // then high byte: -2 becomes 0xFFFE, written as FE FF.
                const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(good[column][row]));
                samples += static_cast<char>(value & 0xFF);
                samples += static_cast<char>(value >> 8);
            }
        made.emplace_back("w.dat", samples);
        return made;
    }();
    return texts;
}

// Makes the same starting files for each test that calls it. The order matters for hard.rec, since
// a hard link needs a.rec to exist; the inputs are written afresh because rules edit and replace
// them.
void setUpFiles(const ScratchFolder& folder) {
    writeFixture(folder, "a.rec");
    writeBytes(folder / "hdr.rec", fixtureRecord(RecordLayout::Compact, true));
    Bytes damaged = fixtureRecord(RecordLayout::Compact);
    // The XOR changes the byte whatever it was, and the stored checksum is left alone, so it no
    // longer agrees with the record's bytes.
    damaged[400] ^= 0x5A;
    writeBytes(folder / "bad.rec", damaged);
    writeFixture(folder, "ro.rec");
    ::chmod((folder / "ro.rec").c_str(), 0444);
    // The target is relative and is resolved from the link's own folder, so it means this folder's
    // a.rec wherever the scratch folder lies.
    fs::create_symlink("a.rec", folder / "link.rec");
    // Two names of one file, neither of them a link to follow: comparing resolved paths would not
    // show that they are the same, only the file's identity does.
    fs::create_hard_link(folder / "a.rec", folder / "hard.rec");
    for (const auto& [name, text] : inputTexts()) writeText(folder / name, text);

    fs::create_directories(folder / "tree" / "deep");
    writeFixture(folder, "tree/one.rec");
    writeFixture(folder, "tree/deep/two.rec");
    // Nothing makes gone.rec, so the link dangles. A walk over the tree meets two records, one of
    // them a level down, and this link.
    fs::create_symlink("gone.rec", folder / "tree" / "dangling.rec");
}

// A row's paths in `unchanged` and `absent` are relative to the scratch folder and take no "@",
// unlike the words of `command`.
struct Rule {
    const char* rule;
    std::vector<std::string> command;  // "@" at the start of a word stands for the folder
    int exitCode;
    // An empty text is found in any output, so "" leaves the messages unchecked.
    const char* says;                   // in standard error or output
    std::vector<std::string> unchanged;  // byte for byte as before
    std::vector<std::string> absent;     // not made
    // Runs after the common checks and may start the tool again. It has a default so that most
    // rows can end at `absent`.
    std::function<void(const ScratchFolder&, const ToolRun&)> check = nullptr;
};

// symlink_status looks at the link itself; fs::status would follow it and report the type of the
// target.
bool isSymlink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }


// Each row gets a new folder, so none depends on what another did. In these rows exit code 2 goes
// with a command line that is refused, 1 with content that is refused or found bad, and 3 with a
// file or folder that cannot be read or must not be replaced. A row's index is its test parameter
// and part of its test name.
const Rule kRules[] = {
    // An output is never an input of the same run.
    {"decode over its own input", {"decode", "@/a.rec", "-o", "@/a.rec"}, 2, "is an input of this command",
     {"a.rec"}, {}},
    {"decode over its input through a symbolic link", {"decode", "@/a.rec", "-o", "@/link.rec"}, 2,
     "is an input of this command", {"a.rec"}, {},
     [](const ScratchFolder& f, const ToolRun&) { EXPECT_TRUE(isSymlink(f / "link.rec")); }},
    {"decode over its input through a hard link", {"decode", "@/hard.rec", "-o", "@/a.rec"}, 2,
     "is an input of this command", {"a.rec", "hard.rec"}, {}},
    {"plot over its input", {"plot", "@/a.rec", "-o", "@/a.rec", "--format", "png"}, 2, "is the input", {"a.rec"}, {}},
    {"encode over its input", {"encode", "@/ok.csv", "-o", "@/ok.csv"}, 2, "is an input of this command",
     {"ok.csv"}, {}},
    {"several decodes into one file", {"decode", "@/a.rec", "@/ro.rec", "-o", "@/out.csv"}, 2, "give -o a folder",
     {}, {"out.csv"}},
    // Targets that are not regular files are written in place; - is standard output.
    {"decode to a character device", {"decode", "@/a.rec", "-o", "/dev/null"}, 0, "", {"a.rec"}, {},
     [](const ScratchFolder&, const ToolRun&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
    {"encode to standard output", {"encode", "@/ok.csv", "-o", "-"}, 0, "Compact record", {"ok.csv"}, {"-"},
     [](const ScratchFolder&, const ToolRun& run) {
         // The record arrives as a string of raw bytes and is parsed from there, as no output file
         // was asked for.
         LibraryView view(Bytes(run.out.begin(), run.out.end()));
         EXPECT_TRUE(view.valid());
     }},
    {"convert's report to standard output", {"convert", "@/a.rec", "-o", "@/out", "--to", "json", "--report", "-"}, 0,
     "file,status,reason", {"a.rec"}, {"-", "out/convert-report.csv"}},
    // Options that are no number are refused, never drawn as an empty page.
    {"plot with a gain that is no number", {"plot", "@/a.rec", "-o", "@/p.png", "--gain", "nan"}, 2,
     "--gain: nan is not a number", {}, {"p.png"}},
    {"plot with a speed that is no number", {"plot", "@/a.rec", "-o", "@/p.png", "--speed", "nan"}, 2,
     "--speed: nan is not a number", {}, {"p.png"}},
    {"plot with a resolution that is no number", {"plot", "@/a.rec", "-o", "@/p.png", "--dpi", "nan"}, 2,
     "--dpi: nan is not a number", {}, {"p.png"}},
    {"plot to standard output", {"plot", "@/a.rec", "-o", "-"}, 0, "", {"a.rec"}, {"-"},
     [](const ScratchFolder&, const ToolRun& run) { EXPECT_EQ(run.out.substr(1, 3), "PNG"); }},
    // Edits keep the mode, refuse read-only files, keep every other byte and every backup.
    {"set on a read-only file", {"set", "@/ro.rec", "name", "X"}, 3, "read-only", {"ro.rec"}, {"ro.rec.~1~"}},
    {"set on a read-only file with --force", {"set", "@/ro.rec", "name", "X", "--force"}, 0, "", {}, {},
     [](const ScratchFolder& f, const ToolRun&) {
         // --force gets past the read-only refusal but does not make the file writable: the new
         // content must carry the old mode.
         EXPECT_EQ(modeOf(f / "ro.rec"), 0444u);
         EXPECT_EQ(LibraryView(readBytes(f / "ro.rec")).text(3470), "X");
     }},
    {"set through a symbolic link edits the file and keeps the link", {"set", "@/link.rec", "name", "Y"}, 0, "", {},
     {}, [](const ScratchFolder& f, const ToolRun&) {
         // Renaming a new file over link.rec would leave a plain file there and a.rec unedited.
         // The two checks catch one half of that each.
         EXPECT_TRUE(isSymlink(f / "link.rec"));
         EXPECT_EQ(LibraryView(readBytes(f / "a.rec")).text(3470), "Y");
     }},
    {"set keeps the \"HDR\" prefix and every byte outside the field", {"set", "@/hdr.rec", "name", "Z"}, 0, "", {},
     {}, [](const ScratchFolder& f, const ToolRun&) {
         // The backup holds the file as it was before the edit, so it serves as the reference for
         // the comparison.
         const Bytes before = readBytes(f / "hdr.rec.~1~");
         const Bytes after = readBytes(f / "hdr.rec");
         // The loop below reads both files with one index, so a difference in length has to stop
         // the check here.
         ASSERT_EQ(after.size(), before.size());
         // What differs: the name's bytes and the checksum, 128 bytes in.
         std::vector<std::size_t> changed;
         // Offsets are counted from the record's start, after the 128 bytes of the prefix. A
         // change inside the prefix makes the unsigned subtraction wrap to a huge number, which is
         // outside the ranges allowed below and so fails as well.
         for (std::size_t i = 0; i < after.size(); ++i)
             if (after[i] != before[i]) changed.push_back(i - 128);
         // Without a change the loop below would have nothing to test and would pass.
         ASSERT_FALSE(changed.empty());
         for (std::size_t offset : changed) EXPECT_TRUE(offset == 20 || offset == 21 || (offset >= 78 && offset < 189)) << offset;
         EXPECT_EQ(LibraryView(after).text(3470), "Z");
     }},
    {"backups are numbered and never replaced", {"set", "@/a.rec", "name", "First"}, 0, "", {}, {},
     [](const ScratchFolder& f, const ToolRun&) {
         // The row's own command has already written "First", so this backup holds the untouched
         // fixture. It is read before the next two edits so that a later change to it shows.
         const Bytes original = readBytes(f / "a.rec.~1~");
         ASSERT_EQ(runTool({"set", (f / "a.rec").string(), "name", "Second"}).exitCode, 0);
         ASSERT_EQ(runTool({"text", (f / "a.rec").string(), "Third"}).exitCode, 0);
         EXPECT_EQ(readBytes(f / "a.rec.~1~"), original);
         // Each edit saves the content it replaces: the one that wrote "Second" saved "First" as
         // 2, and the text command saved "Second" as 3. Backup numbers thus run one step behind
         // the edits.
         EXPECT_EQ(LibraryView(readBytes(f / "a.rec.~2~")).text(3470), "First");
         EXPECT_EQ(LibraryView(readBytes(f / "a.rec.~3~")).text(3470), "Second");
         EXPECT_EQ(LibraryView(original).text(3470), kFixtureName);
     }},
    // Damage is never hidden.
    {"info of a stale checksum", {"info", "@/bad.rec"}, 0, "warning: stored checksum", {"bad.rec"}, {}},
    {"info --json of a stale checksum", {"info", "--json", "--no-samples", "@/bad.rec"}, 0,
     "\"warnings\":[\"stored checksum", {"bad.rec"}, {}},
    {"decode of a stale checksum", {"decode", "@/bad.rec", "-o", "-"}, 0, "warning: stored checksum", {"bad.rec"},
     {}},
    {"plot of a stale checksum", {"plot", "@/bad.rec", "-o", "@/bad.png"}, 0, "warning: stored checksum",
     {"bad.rec"}, {}},
    {"check counts a stale checksum", {"check", "@/bad.rec"}, 1, "differs from the record's bytes", {"bad.rec"}, {}},
    {"check --no-checksum", {"check", "--no-checksum", "@/bad.rec"}, 0, "1 file, 0 bad", {"bad.rec"}, {}},
    {"set refuses a stale checksum", {"set", "@/bad.rec", "name", "X"}, 1, "not edited (give --force",
     {"bad.rec"}, {"bad.rec.~1~"}},
    {"text refuses a stale checksum", {"text", "@/bad.rec", "T"}, 1, "not edited (give --force", {"bad.rec"},
     {"bad.rec.~1~"}},
    // Encode refuses what it cannot hold faithfully.
    {"encode millivolts", {"encode", "@/mv.csv", "-o", "@/out.rec"}, 1, "looks like millivolts", {}, {"out.rec"}},
    {"encode millivolts said so", {"encode", "@/mv.csv", "--units", "mV", "-o", "@/out.rec"}, 0, "Compact record",
     {}, {}},
    {"encode a nan", {"encode", "@/nan.csv", "-o", "@/out.rec"}, 1, "nan.csv: row 7, column V3: nan", {},
     {"out.rec"}},
    {"encode an inf", {"encode", "@/inf.csv", "-o", "@/out.rec"}, 1, "row 102, column I: inf", {}, {"out.rec"}},
    {"encode a word", {"encode", "@/text.csv", "-o", "@/out.rec"}, 1, "row 2, column I: 'abc", {}, {"out.rec"}},
    {"encode less than 10 s", {"encode", "@/short.csv", "-o", "@/out.rec"}, 1, "a record holds 10 s", {},
     {"out.rec"}},
    {"encode 100 Hz taken for 500 Hz", {"encode", "@/100hz.csv", "-o", "@/out.rec"}, 1, "2.000 s", {}, {"out.rec"}},
    {"encode 100 Hz said so", {"encode", "@/100hz.csv", "--fs", "100", "-o", "@/out.rec"}, 0,
     "resampled from 100 Hz", {}, {}},
    {"encode more than 10 s", {"encode", "@/long.csv", "--start", "1.5", "-o", "@/out.rec"}, 0,
     "kept the 10 s from 1.5 s", {}, {}},
    {"encode a spike", {"encode", "@/spike.csv", "-o", "@/out.rec"}, 0,
     "1 sample of lead I beyond what a record holds, clipped: 1.234 s (90000 uV)", {}, {}},
    {"encode a lead mostly clipped", {"encode", "@/railed.csv", "-o", "@/out.rec"}, 1, "lead II: 2500 of 5000",
     {}, {"out.rec"}},
    {"encode a friendly CSV (BOM, quotes, ';', CRLF, lower case, time)", {"encode", "@/friendly.csv", "-o", "@/f.rec"},
     0, "Compact record", {}, {}},
    // The header's record name becomes the record's id; the leads are the CSV's.
    {"encode a WFDB record: the same record as from the CSV", {"encode", "@/w.hea", "-o", "@/w.rec"}, 0,
     "Compact record", {"w.hea", "w.dat"}, {}, [](const ScratchFolder& f, const ToolRun&) {
         // Giving the CSV's record the id "w" removes the one expected difference, so the two
         // files can be compared whole rather than lead by lead.
         ASSERT_EQ(runTool({"encode", (f / "ok.csv").string(), "--set", "id=w", "-o", (f / "ok.rec").string()}).exitCode, 0);
         EXPECT_EQ(readBytes(f / "w.rec"), readBytes(f / "ok.rec"));
     }},
    {"encode over its WFDB input", {"encode", "@/w.hea", "-o", "@/w.dat"}, 2, "is an input of this command",
     {"w.hea", "w.dat"}, {}},
    {"decode over a read-only file", {"decode", "@/a.rec", "-o", "@/ro.rec"}, 3, "read-only file: not replaced",
     {"ro.rec"}, {}},
    {"decode over a read-only file with --force", {"decode", "@/a.rec", "-o", "@/ro.rec", "--force"}, 0, "", {}, {},
     [](const ScratchFolder& f, const ToolRun&) {
         // rfind from position 0 can match only at the start, so this is a prefix test: the former
         // record must now be a decoded CSV, whatever its name says.
         EXPECT_EQ(readText(f / "ro.rec").rfind("time (s),", 0), 0u);
         EXPECT_EQ(modeOf(f / "ro.rec"), 0444u);
     }},
    // Walking.
    {"check reports a dangling link", {"check", "@/tree"}, 3, "dangling.rec: dangling link", {}, {}},
    {"info walks a folder as check does", {"info", "--json", "--no-samples", "@/tree"}, 3, "dangling link", {}, {},
     [](const ScratchFolder&, const ToolRun& run) { EXPECT_EQ(linesOf(run.out).size(), 3u) << run.out; }},
    {"convert walks a folder as check does", {"convert", "@/tree", "-o", "@/out", "--to", "csv"}, 3,
     "dangling.rec: dangling link", {}, {}},
    {"--version", {"--version"}, 0, "ecgplug ", {}, {}},
};

// Only a leading "@" is replaced: "@/a.rec" becomes the folder's path plus "/a.rec", while "-o"
// and a word with "@" further in pass unchanged.
std::string substituted(const std::string& word, const ScratchFolder& folder) {
    return word.rfind('@', 0) == 0 ? folder.path().string() + word.substr(1) : word;
}

// One test per rule, so that ctest spreads them and a failure names its rule.
class SafetyRule : public ::testing::TestWithParam<std::size_t> {};

// The bytes are saved before the command runs, then exit code, message, unchanged files and absent
// files are checked. Those are EXPECTs, so one run reports everything that differs.
TEST_P(SafetyRule, Holds) {
    const Rule& rule = kRules[GetParam()];
    SCOPED_TRACE(rule.rule);
    ScratchFolder folder;
    setUpFiles(folder);
    std::map<std::string, Bytes> before;
    for (const std::string& name : rule.unchanged) before[name] = readBytes(folder / name);
    std::vector<std::string> command;
    for (const std::string& word : rule.command) command.push_back(substituted(word, folder));
    const ToolRun run = runTool(command);
    EXPECT_EQ(run.exitCode, rule.exitCode) << run.err;
    // Both streams are searched as one text, so a row does not fix which of them carries the
    // message. A row that cares about the stream looks at run.out in its own check.
    EXPECT_NE((run.err + run.out).find(rule.says), std::string::npos) << run.err;
    for (const std::string& name : rule.unchanged) EXPECT_EQ(readBytes(folder / name), before[name]) << name;
    // The status of the link itself is asked for, so even a dangling link left under this name
    // counts as made.
    for (const std::string& name : rule.absent) EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name))) << name;
    // Comes last because some checks run further commands, which change files compared above.
    if (rule.check) rule.check(folder, run);
}

// "decode over its own input" -> "r00_decode_over_its_own_input": unique, and a valid test name.
std::string ruleTestName(const ::testing::TestParamInfo<std::size_t>& info) {
    // One-digit indices get a zero, so the names sort in table order up to 99. The index alone
    // makes a name unique, even when two rules reduce to the same letters.
    std::string name = "r" + std::string(info.param < 10 ? "0" : "") + std::to_string(info.param) + "_";
    for (const char* c = kRules[info.param].rule; *c != '\0'; ++c) {
        const unsigned char letter = static_cast<unsigned char>(*c);
        // isalnum is undefined for negative values other than EOF, which a plain char can hold;
        // hence the unsigned copy.
        if (std::isalnum(letter)) {
            name += static_cast<char>(letter);
        } else if (name.back() != '_') {
            // A run of other characters gives a single underscore: the end of "(BOM, quotes"
            // becomes "BOM_quotes". back() is valid from the start because the name begins with
            // its index.
            name += '_';
        }
    }
    while (name.back() == '_') name.pop_back();
    return name;
}

// The range follows the table's size, so a new row becomes a test without a change here. A row put
// in the middle shifts the numbers in the names of those after it.
INSTANTIATE_TEST_SUITE_P(Every, SafetyRule, ::testing::Range<std::size_t>(0, std::size(kRules)), ruleTestName);

// An edit that puts a new file in place of the old one would leave it owned by whoever ran the
// tool, here root. Both the edited record and its backup must belong to the first owner.
TEST(Safety, AnEditKeepsTheFilesOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "owned.rec");
    ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
    ASSERT_EQ(runTool({"set", record.string(), "name", "X"}).exitCode, 0);
    for (const fs::path& path : {record, folder / "owned.rec.~1~"}) {
        // The word struct is needed because stat is also the name of the function called next.
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u) << path;
        EXPECT_EQ(info.st_gid, 65534u) << path;
    }
}

TEST(Safety, RecordsComeThroughStandardInputAndPipes) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "a.rec");
    // Decoding by path gives the reference output for both other ways in.
    const ToolRun direct = runTool({"decode", record.string(), "-o", "-"});
    const ToolRun piped = runShell("TOOL decode - -o - < '" + record.string() + "'");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two whole CSV
    // texts.
    EXPECT_TRUE(piped.out == direct.out) << "standard input gave other leads";
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // Opening a FIFO waits for the other end, so cat runs in the background; in front it would
    // wait for a reader that never starts. A FIFO cannot be rewound and shows no length
    // beforehand, so its content has to be taken as it comes.
    const ToolRun fifo = runShell("cat '" + record.string() + "' > '" + (folder / "fifo").string() +
                                  "' & TOOL decode '" + (folder / "fifo").string() + "' -o -");
    EXPECT_EQ(fifo.exitCode, 0) << fifo.err;
    EXPECT_TRUE(fifo.out == direct.out) << "a FIFO gave other leads";
}

// A device of the scratch folder's own, so that a fault replaces no device of the machine.
TEST(Safety, ConvertNeverRenamesOverADevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a device node";
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "a.rec");
    const fs::path null = folder / "null";
    // Character device 1, 3 is the null device on Linux: it accepts the report and discards it, so
    // only the node's type is left to check.
    ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const ToolRun report = runTool({"convert", record.string(), "-o", (folder / "out").string(), "--to", "json",
                                    "--report", null.string()});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    // A rename succeeds on a device node as on any file and would leave a regular file here, so
    // the exit code alone would not show it.
    EXPECT_TRUE(fs::is_character_file(null)) << "the report was renamed over the device";

    fs::create_directory(folder / "taken");
    // The name that convert gives the output of a.rec, taken by a device beforehand. Unlike a
    // device named with --report, which is written in place, this one makes the conversion fail
    // with 3.
    const fs::path output = folder / "taken" / "a.json";
    ASSERT_EQ(::mknod(output.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const ToolRun taken = runTool({"convert", record.string(), "-o", (folder / "taken").string(), "--to", "json"});
    EXPECT_EQ(taken.exitCode, 3) << taken.err;
    EXPECT_NE((taken.out + taken.err).find("a.json: not a regular file; it is not replaced"), std::string::npos)
        << taken.out << taken.err;
    EXPECT_TRUE(fs::is_character_file(output)) << "an output was renamed over a device";
}

// Root reads every folder: the unreadable one is read by an ordinary user.
TEST(Safety, UnreadableFoldersAreReportedAndFail) {
    ScratchFolder folder;
    setUpFiles(folder);
    // Lets the other user pass through the scratch folder; otherwise the tool would be stopped
    // there and never reach the tree.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    ::chmod((folder / "tree").c_str(), 0755);
    ::chmod((folder / "tree" / "deep").c_str(), 0);
    // Permission bits do not hold root back, so under root the tool is started through setpriv
    // with another user and group and no supplementary groups. An ordinary user needs no prefix.
    const std::vector<std::string> asNobody =
        ::geteuid() == 0 ? std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
                         : std::vector<std::string>{};
    for (const char* command : {"check", "info"}) {
        SCOPED_TRACE(command);
        const ToolRun run = runTool({command, (folder / "tree").string()}, asNobody);
        // The tree's dangling link gives 3 by itself, so it is the message below that ties the
        // result to the closed folder.
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_NE((run.out + run.err).find("deep: cannot read the folder: Permission denied"), std::string::npos)
            << run.out << run.err;
    }
    ::chmod((folder / "tree" / "deep").c_str(), 0755);
}

}  // namespace
}  // namespace clitest
