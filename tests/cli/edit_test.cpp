// ecgplug set and text: the field as the library reads it back, the checksum,
// the backup, the file's mode, the rest of the record untouched, and refusals
// that leave the file as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

using ecgplug::RecordLayout;

// Items that no edit below touches, with their bytes, to see that an edit
// changes only its own field.
constexpr std::uint16_t kWitnessItems[] = {3001, 3470, 3009, 3280, 3002, 3602, 3582, 3717, 4077, 3725};

// Slots follow kWitnessItems, and the item under edit gets an empty slot instead of being left
// out, so the vectors taken before and after an edit line up and compare equal exactly when the
// other items kept their bytes. A code outside the list, such as 3003, blanks nothing and the full
// list is compared.
std::vector<std::optional<Bytes>> witnesses(const Bytes& record, std::uint16_t except) {
    LibraryView view(record);
    std::vector<std::optional<Bytes>> values;
    // Item 3602 is asked for with 1 as the last argument where the rest pass 0.
    for (const std::uint16_t code : kWitnessItems)
        values.push_back(code == except ? std::nullopt : view.item(code, 0, code == 3602 ? 1 : 0));
    return values;
}


// One run of `set`: the item as typed, the code the tool must report, the value, and the bytes to
// read back. An item the two layouts store differently appears once per layout: code-3004 given 2
// is the character '2' in Compact and the number 2 in Extended.
struct SetCase {
    const char* item;
    std::uint16_t code;
    const char* value;
    Bytes delivered;  // what the library's read item then delivers (its first bytes)
    RecordLayout only = RecordLayout::Neither;  // Neither: both layouts
};

// Adds no terminator, so a case that expects a closing NUL appends '\0' to its string itself.
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Runs each case in the layouts it applies to and checks the result from several sides: exit code
// and report line, the item as the library delivers it, checksum, size, neighbouring items,
// backup, mode and folder contents.
TEST(Set, StoresTheFieldUpdatesTheChecksumAndKeepsABackup) {
    // Numbers come back low byte first: the year 2020 is 0x07E4, hence E4 07, and -2 is FE FF in
    // two's complement. A date given without a time has zeros for hour and minute. Text 3002 is
    // filled up with spaces, where the name and the id end in a NUL.
    const SetCase cases[] = {
        {"name", 3470, "Roe^Richard", textBytes(std::string("Roe^Richard") + '\0')},
        {"3009", 3009, "2020-02-29T08:15", {0xE4, 0x07, 2, 29, 8, 15, 0, 0}},
        {"second-date", 3280, "1999-07-01", {0xCF, 0x07, 7, 1, 0, 0, 0, 0}},
        {"numbers-3003", 3003, "75,5", {75, 0, 5, 0, 0}},
        {"digits-3208", 3208, "321", textBytes("321")},
        {"code-3004", 3004, "2", {'2'}, RecordLayout::Compact},
        {"code-3004", 3004, "2", {2}, RecordLayout::Extended},
        {"byte-3010", 3010, "200", {200}},
        {"character-3281", 3281, "F", {'F', 0}},
        {"number-3346", 3346, "77", {77, 0}},
        {"number-3583", 3583, "-2", {0xFE, 0xFF}},
        {"table-3603", 3603, "1,2,3,4,5,6,7,8,9,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"id", 3001, "AB12", textBytes(std::string("AB12") + '\0')},
        {"text-3002", 3002, "Ward 9", textBytes("Ward 9              ")},
        {"text-3016", 3016, "new 3016", textBytes(std::string("new 3016") + '\0'), RecordLayout::Extended},
        {"number-3840", 3840, "9", {9, 0}, RecordLayout::Compact},
    };
    for (const auto layout : {RecordLayout::Compact, RecordLayout::Extended}) {
        for (const SetCase& c : cases) {
            // Neither doubles as "no restriction" here, so a case without a layout of its own runs
            // twice.
            if (c.only != RecordLayout::Neither && c.only != layout) continue;
            SCOPED_TRACE(std::string(layout == RecordLayout::Compact ? "Compact " : "Extended ") + c.item);
            // A new folder for each case keeps the backup's number at ~1~ and lets the listing at
            // the end be compared exactly.
            ScratchFolder folder;
            const fs::path record = writeFixture(folder, "edit.rec", layout);
            ::chmod(record.c_str(), 0640);
            const Bytes before = readBytes(record);
            const ToolRun run = runTool({"set", record.string(), c.item, c.value});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            // rfind with position 0 can match at the very start and nowhere else, so this is a
            // "begins with" test: path, code, then the opening bracket.
            EXPECT_EQ(run.out.rfind(record.string() + ": " + std::to_string(c.code) + " (", 0), 0u) << run.out;

            const Bytes after = readBytes(record);
            LibraryView view(after);
            ASSERT_TRUE(view.valid());
            const auto delivered = view.item(c.code);
            ASSERT_TRUE(delivered.has_value());
            // The comparison stops at the length of the expected bytes, so a wide field needs just
            // its meaningful start in the table.
            EXPECT_EQ(Bytes(delivered->begin(), delivered->begin() + static_cast<long>(c.delivered.size())),
                      c.delivered);
            EXPECT_EQ(ecgtest::getBe16(after, 20), ecgtest::expectedChecksum(after)) << "checksum not updated";
            // `set` writes within the field's existing room, unlike `text`, which widens its
            // field.
            EXPECT_EQ(after.size(), before.size());
            EXPECT_EQ(witnesses(after, c.code), witnesses(before, c.code));
            EXPECT_EQ(readBytes(folder / "edit.rec.~1~"), before);
            // 0640 was given to the file before the run, so an edit that swaps in a new file has
            // to carry the mode over.
            EXPECT_EQ(modeOf(record), 0640u);
            // The exact listing also shows that no temporary file stays behind.
            EXPECT_EQ(folder.entries(), (std::vector<std::string>{"edit.rec", "edit.rec.~1~"}));
        }
    }
}

// Follows one name through both conversions: the u with umlaut is C3 BC on the command line, the
// single byte FC in the record, and C3 BC again in the JSON of `info`.
TEST(Set, TheEditedRecordReadsBackThroughInfo) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "edit.rec");
    ASSERT_EQ(runTool({"set", record.string(), "name", "M\xC3\xBCller^Anna", "--no-backup"}).exitCode, 0);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"edit.rec"}) << "--no-backup kept a backup";
    LibraryView view(readBytes(record));
    EXPECT_EQ(view.text(3470), "M\xFCller^Anna") << "stored in Windows-1252";
    const ToolRun info = runTool({"info", "--json", "--no-samples", record.string()});
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(info.out)["items"]["3470"]["value"], "M\xC3\xBCller^Anna");
}

// The record holds bare bytes and no note of their code page, so the same stored 0x80 reads as the
// euro sign by default and as the control character U+0080 under ISO-8859-7. The option is given
// both before and after the subcommand, and both places must work.
TEST(Set, TextsGoThroughTheChosenCodePage) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "edit.rec");
    const std::string euro = "5 \xE2\x82\xAC";
    ASSERT_EQ(runTool({"set", record.string(), "name", euro, "--no-backup"}).exitCode, 0);
    EXPECT_EQ(LibraryView(readBytes(record)).text(3470), "5 \x80") << "the euro sign of Windows-1252";
    const ToolRun shown = runTool({"info", "--json", "--no-samples", record.string()});
    EXPECT_EQ(nlohmann::json::parse(shown.out)["items"]["3470"]["value"], euro);
    const ToolRun greek = runTool({"--encoding", "ISO-8859-7", "info", "--json", "--no-samples", record.string()});
    EXPECT_EQ(nlohmann::json::parse(greek.out)["items"]["3470"]["value"], "5 \xC2\x80") << "0x80 in ISO-8859-7";
    // Omega is CE A9 in UTF-8 and the single byte D9 in ISO-8859-7, so the option governs writing
    // as well as reading.
    ASSERT_EQ(runTool({"set", record.string(), "name", "\xCE\xA9", "--encoding", "ISO-8859-7", "--no-backup"}).exitCode, 0);
    EXPECT_EQ(LibraryView(readBytes(record)).text(3470), "\xD9") << "omega in ISO-8859-7";
    // 30 characters of two bytes each in UTF-8: the limit is in the record's bytes, and says so.
    std::string accents;
    for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
    // Counted as characters the 30 would fit within 40; encoded they take 30 * 2 = 60 bytes, which
    // is what the limit applies to.
    const ToolRun long_ = runTool({"--encoding", "UTF-8", "set", record.string(), "name", accents, "--no-backup"});
    EXPECT_EQ(long_.exitCode, 2);
    EXPECT_NE(long_.err.find("at most 40 characters of one byte; this text takes 60 bytes in UTF-8"), std::string::npos)
        << long_.err;
}

TEST(Set, AnEditThatWouldBreakTheRecordIsRefused) {
    // Item 3601 stores the variable text's length byte without moving anything.
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "edit.rec");
    const Bytes before = readBytes(record);
    // Backups are left on for this run, so the listing below also proves that a refused edit
    // leaves no backup. The exit code is 1, against 2 for the overlong name above: the argument is
    // well formed, but the resulting record is not acceptable.
    const ToolRun run = runTool({"set", record.string(), "text-length", "0"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("would leave a record of neither layout; file not changed"), std::string::npos) << run.err;
    EXPECT_EQ(readBytes(record), before);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"edit.rec"});
}

// Growing the text shifts what lies behind it, so this test checks the stored length, the decoded
// leads and the raw waveform samples on top of what the `set` test checks.
TEST(Text, RewritesTheVariableTextGrowingTheRecord) {
    for (const auto layout : {RecordLayout::Compact, RecordLayout::Extended}) {
        SCOPED_TRACE(layout == RecordLayout::Compact ? "Compact" : "Extended");
        ScratchFolder folder;
        const fs::path record = writeFixture(folder, "edit.rec", layout);
        const Bytes before = readBytes(record);
        const ToolRun run = runTool({"text", record.string(), "Atrial fibrillation"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, record.string() + ": 3602 (variable-text) = Atrial fibrillation\n");

        const Bytes after = readBytes(record);
        const std::size_t oldLength = std::string(kFixtureVariableText).size();
        // The field is widened to its full 255 bytes whatever the new text's length; an old text
        // of 20 bytes would make the record 235 bytes longer.
        EXPECT_EQ(after.size(), before.size() + 255 - oldLength);
        // The first two bytes hold the length of the whole record, high byte first, and have to
        // follow the growth.
        EXPECT_EQ(ecgtest::getBe16(after, 0), after.size());
        EXPECT_EQ(ecgtest::getBe16(after, 20), ecgtest::expectedChecksum(after));
        LibraryView view(after);
        ASSERT_TRUE(view.valid());
        EXPECT_EQ(view.text(3602), "Atrial fibrillation");
        // Read low byte first, 0 and 1 make 256, one more than the field's width.
        EXPECT_EQ(view.item(3601), (Bytes{0, 1})) << "the field is 255 bytes wide now";
        EXPECT_EQ(witnesses(after, 3602), witnesses(before, 3602));
        LibraryView old(before);
        EXPECT_EQ(view.decode(), old.decode());
        EXPECT_EQ(view.samples(3701), old.samples(3701)) << "the waveform section moved intact";
        EXPECT_EQ(readBytes(folder / "edit.rec.~1~"), before);
    }
}

// The prefix is the first 128 bytes of the file. It has to come through byte for byte while the
// record behind it grows by the same amount as one without a prefix.
TEST(Text, APrefixedRecordKeepsItsPrefix) {
    ScratchFolder folder;
    const Bytes prefixed = fixtureRecord(RecordLayout::Compact, true);
    writeBytes(folder / "edit.rec", prefixed);
    const ToolRun run = runTool({"text", (folder / "edit.rec").string(), ""});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes after = readBytes(folder / "edit.rec");
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 128), Bytes(prefixed.begin(), prefixed.begin() + 128));
    EXPECT_EQ(after.size(), prefixed.size() + 255 - std::string(kFixtureVariableText).size());
    LibraryView view(after);
    EXPECT_TRUE(view.valid());
    EXPECT_EQ(view.text(3602), "");
    EXPECT_EQ(view.text(3470), kFixtureName);
    EXPECT_EQ(readBytes(folder / "edit.rec.~1~"), prefixed);
}

}  // namespace
}  // namespace clitest
