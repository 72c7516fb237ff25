// ecgplug deid and convert --deid: a canary record with a marker in every name,
// id, text and date, searched for by bytes in every file made and every message
// (in the encodings the writers use); pseudonyms and date offsets per patient
// and per key; the key file's rules; the audit log and its check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "cli_harness.h"
#include "fixture_records.h"
#include "host/convert_content.h"
#include "host/deid_policy.h"
#include "items/item_table.h"

namespace clitest {
namespace {

using ecgplug::RecordLayout;
namespace writer = ecgplug::writer;

// Marker letters no writer makes by itself; the Latin-1 letter after the six
// ASCII ones is 0xC4 in the record's code page, two bytes in UTF-8, and "A" in
// EDF's ASCII.
std::string marker(int field) {
    // Four letters, two digits and the closing zero take 7 of the 8 bytes. The zero padding keeps
    // one marker from being the start of another: field 1 gives "QZJX01", field 10 gives "QZJX10".
    char text[8];
    std::snprintf(text, sizeof text, "QZJX%02d", field);
    return text;
}
constexpr char kLatinLetter = '\xC4';

// The year, then month, day, hour and minute: 5 June 1987, 13:21. The spellings and stored bytes
// below must be changed along with these two values.
constexpr writer::DateValue kFirstDate = {1987, {6, 5, 13, 21}};
constexpr writer::DateValue kSecondDate = {1991, {2, 3, 4, 5}};
// The two dates as the outputs could spell them.
const std::vector<std::string> kDateSpellings = {
    "1987-06-05", "05/06/1987", "05.06.87", "05-JUN-1987", "19870605", "1987/06/05",
    "1991-02-03", "03/02/1991", "03.02.91", "03-FEB-1991", "19910203", "1991/02/03"};
// The date groups as the record stores them: month, day, year - 1900, hour, minute.
const std::vector<Bytes> kStoredDates = {{6, 5, 87, 13, 21}, {2, 3, 91, 4, 5}};

// Longer than the 16 bytes that the tool demands, and distinctive enough that finding it in an
// output can only mean the key was leaked.
constexpr const char* kKeyText = "canary-key-7f3a9c2e51d8b406";

// Clears the whole field first, so nothing of the fixture's own text survives behind a shorter
// one, and copies at most size - 1 bytes, so the last byte stays zero. A longer text is cut; size
// must be at least 1.
void put(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Every text, name and id carries its own marker (and the Latin-1 letter where
// it fits), both dates are marker dates.
Bytes canaryRecord(RecordLayout layout, bool headerPrefix = false) {
    return fixtureRecordWith(layout, [layout](writer::RecordFields& f, std::string& text) {
        const std::string letter(1, kLatinLetter);
        // The id field is treated as one byte shorter in the Extended layout. The marker and its
        // letter take 7 bytes and fit both sizes uncut.
        put(f.text3001, layout == RecordLayout::Compact ? 13 : 12, marker(1) + letter);
        // The parts on either side of "^" carry different markers, so a leak of just one part of
        // the name is still seen and can be told apart.
        put(f.text3470, sizeof f.text3470, marker(2) + letter + "^" + marker(3));
        put(f.text3002, sizeof f.text3002, marker(4) + letter);
        put(f.text3382, sizeof f.text3382, marker(5) + letter);
        put(f.text3012, sizeof f.text3012, marker(6) + letter);
        put(f.text3016, sizeof f.text3016, marker(7) + letter);
        put(f.text3017, sizeof f.text3017, marker(8) + letter);
        f.firstDate = kFirstDate;
        f.secondDate = kSecondDate;
        // One marker is followed by the Latin-1 letter and the other ends the text, so a clearing
        // that stops at a non-ASCII byte or short of the end would be noticed.
        text = "Findings " + marker(9) + letter + " " + marker(10);
    }, headerPrefix);
}

// The range 1 to 10 must match the marker numbers that canaryRecord uses; a marker outside it
// would never be searched for.
std::vector<std::string> markerCores() {
    std::vector<std::string> cores;
    for (int field = 1; field <= 10; ++field) cores.push_back(marker(field));
    return cores;
}

// Folds ASCII letters alone. Bytes above 0x7F pass unchanged, so Latin-1 and multi-byte sequences
// are not altered.
Bytes lowered(const Bytes& bytes) {
    Bytes low(bytes);
    for (std::uint8_t& b : low) b = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    return low;
}

// Latin-1 codes equal the first 256 Unicode code points, so a zero byte beside each character is
// the whole conversion: "Q" becomes 51 00 in little-endian order and 00 51 in big-endian order.
Bytes utf16(const std::string& latin1, bool bigEndian) {
    Bytes bytes;
    for (const char c : latin1) {
        // Plain char may be signed; the cast keeps 0xC4 from becoming a negative number.
        const auto unit = static_cast<std::uint8_t>(c);
        if (bigEndian) bytes.push_back(0);
        bytes.push_back(unit);
        if (!bigEndian) bytes.push_back(0);
    }
    return bytes;
}

// An empty needle is found in any haystack, so callers must pass a text that has at least one
// byte.
bool holds(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// What of the canary `bytes` still show: markers in ASCII, Latin-1, UTF-8 and
// UTF-16 of either order (any case), the dates in any spelling or as stored.
std::vector<std::string> canariesIn(const Bytes& bytes) {
    std::vector<std::string> found;
    // The folded copy serves the searches that ignore case. Searches for the Latin-1 letter and
    // for stored dates use the original bytes.
    const Bytes low = lowered(bytes);
    for (const std::string& core : markerCores()) {
        const Bytes lowCore = lowered(Bytes(core.begin(), core.end()));
        const std::string lowText(lowCore.begin(), lowCore.end());
        const std::string withLetter = core + kLatinLetter;
        // The marker without its letter is enough for a hit, so a text whose letter was re-encoded
        // as UTF-8 or replaced by "A" is found as well. The conditions are joined, so a marker is
        // reported once however many encodings it appears in.
        if (holds(low, lowCore) || holds(low, utf16(lowText, false)) || holds(low, utf16(lowText, true)) ||
            holds(bytes, Bytes(withLetter.begin(), withLetter.end())) || holds(bytes, utf16(withLetter, false)) ||
            holds(bytes, utf16(withLetter, true)))
            found.push_back(core);
    }
    for (const std::string& date : kDateSpellings) {
        // Both sides are folded, so the spelling with "JUN" also catches "Jun" and "jun".
        const Bytes lowDate = lowered(Bytes(date.begin(), date.end()));
        if (holds(low, lowDate) || holds(low, utf16(std::string(lowDate.begin(), lowDate.end()), false)))
            found.push_back(date);
    }
    // A stored date is five adjacent bytes with the year counted from 1900, so 1987 is the single
    // byte 87. These are binary values and must not be folded.
    for (const Bytes& stored : kStoredDates)
        if (holds(bytes, stored)) found.push_back("a stored marker date");
    return found;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Every file under `folder` and the run's messages: nothing of the canary, and
// nothing of the key.
void expectClean(const fs::path& folder, const ToolRun& run) {
    // The messages go into the same list as the files, so both undergo the same searches and a
    // failure names where the leak was.
    std::vector<std::pair<std::string, Bytes>> outputs = {{"stdout", bytesOf(run.out)}, {"stderr", bytesOf(run.err)}};
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        outputs.emplace_back(entry.path().string(), readBytes(entry.path()));
        ++files;
    }
    // Without this an empty folder would pass, since there would be nothing in it to find.
    EXPECT_GE(files, 2u) << "an output and the audit log";
    for (const auto& [name, bytes] : outputs) {
        // Comparing with an empty list, instead of testing for emptiness, makes a failure print
        // which markers and dates were found.
        EXPECT_EQ(canariesIn(bytes), std::vector<std::string>{}) << name;
        EXPECT_FALSE(holds(bytes, bytesOf(kKeyText))) << name << " holds the key";
    }
}

// The name is fixed, so a second call in the same folder replaces the earlier key. Tests that use
// expectClean must search a subfolder, as the key file itself lies directly in this one.
fs::path writeKey(const ScratchFolder& folder, mode_t mode = 0600, const std::string& text = kKeyText) {
    const fs::path key = folder / "deid.key";
    writeBytes(key, bytesOf(text));
    ::chmod(key.c_str(), mode);
    // The mode is set by chmod after the write because the mode of a newly created file also
    // depends on the umask.
    return key;
}

// Joins the twelve rhythm leads and item 3720 end to end, so that one comparison covers them all.
std::vector<std::int16_t> decodedSamples(LibraryView& view) {
    std::vector<std::int16_t> samples;
    for (std::uint16_t code = 3700; code <= 3711; ++code) {
        const auto lead = view.samples(code);
        samples.insert(samples.end(), lead.begin(), lead.end());
    }
    const auto reference = view.samples(3720);
    samples.insert(samples.end(), reference.begin(), reference.end());
    return samples;
}

const char* layoutName(RecordLayout layout) { return layout == RecordLayout::Compact ? "Compact" : "Extended"; }

// The policy covers every writable field of the item table once: a field that
// two codes share comes under the lower code, the checksum item under none.
TEST(DeidPolicy, NamesEveryWritableFieldWithItsAction) {
    using ecgplug::host::DeidAction;
    using Layout = ecgplug::host::Layout;
    // The fields that must be altered. A rule whose code is not in this map has to be Keep, so a
    // new action in the policy fails the test until it is entered here.
    const std::map<std::uint16_t, DeidAction> changed = {
        {3001, DeidAction::Pseudonym}, {3470, DeidAction::Remove},    {3009, DeidAction::ShiftDate},
        {3280, DeidAction::ShiftDate}, {3002, DeidAction::ClearText}, {3382, DeidAction::ClearText},
        {3012, DeidAction::ClearText}, {3016, DeidAction::ClearText}, {3017, DeidAction::ClearText},
        {3602, DeidAction::ClearText}};
    // These codes are taken out of the table's side of the comparison, so a rule for one of them
    // would fail the test as well.
    const std::set<std::uint16_t> sharing = {3852, 4089, 4090, ECGPLUG_ITEM_CHECKSUM};
    // The policy and the item table have separate Layout enums; each pair ties the two values for
    // the same layout together.
    for (const auto& [layout, tableLayout] : {std::pair{Layout::Compact, ecgplug::items::Layout::Compact},
                                             std::pair{Layout::Extended, ecgplug::items::Layout::Extended}}) {
        SCOPED_TRACE(ecgplug::items::layoutName(tableLayout));
        std::set<std::uint16_t> covered;
        for (const auto& rule : ecgplug::host::deidRules(layout)) {
            covered.insert(rule.code);
            const auto wanted = changed.find(rule.code);
            EXPECT_EQ(rule.action, wanted == changed.end() ? DeidAction::Keep : wanted->second) << rule.code;
        }
        std::set<std::uint16_t> writable;
        for (const auto& row : ecgplug::items::itemTable())
            if (ecgplug::items::writesIn(row, tableLayout) && sharing.count(row.code) == 0) writable.insert(row.code);
        // Equality works in both directions: a writable item without a rule fails, and so does a
        // rule for an item that this layout cannot write.
        EXPECT_EQ(covered, writable);
    }
}

// The canary is sure to be seen: the search finds every marker in the record as made.
TEST(Deid, CanarySearchFindsEveryMarkerInTheRecordAsMade) {
    // The other tests expect an empty result from canariesIn, which a broken search would also
    // give. This one shows that the search does find what is there.
    for (const auto layout : {RecordLayout::Compact, RecordLayout::Extended}) {
        SCOPED_TRACE(layoutName(layout));
        std::vector<std::string> found = canariesIn(canaryRecord(layout));
        std::vector<std::string> markers = markerCores();
        if (layout == RecordLayout::Compact)  // the three Extended-only texts
            markers.erase(std::remove_if(markers.begin(), markers.end(),
                                         [](const std::string& m) { return m == marker(6) || m == marker(7) || m == marker(8); }),
                          markers.end());
        // Looks for each marker instead of comparing the lists, because the result also holds
        // entries for the dates.
        for (const std::string& m : markers) EXPECT_NE(std::find(found.begin(), found.end(), m), found.end()) << m;
        // Both stored dates are reported with the same words, so a count of 2 means that each was
        // found.
        EXPECT_EQ(std::count(found.begin(), found.end(), "a stored marker date"), 2);
    }
}

TEST(Deid, LeavesNoCanaryInTheRecordTheLogOrTheMessages) {
    // The third case puts a prefix before the record, which the tool must accept on input and
    // leave out of its output.
    for (const auto& [layout, prefix] : {std::pair{RecordLayout::Compact, false}, std::pair{RecordLayout::Extended, false},
                                        std::pair{RecordLayout::Compact, true}}) {
        SCOPED_TRACE(std::string(layoutName(layout)) + (prefix ? " with an HDR prefix" : ""));
        ScratchFolder folder;
        const fs::path input = folder / "canary.rec";
        writeBytes(input, canaryRecord(layout, prefix));
        const fs::path key = writeKey(folder);
        // The folder is not created here; the tool has to make it. The key and the input stay
        // outside it, so the search sees just what the tool wrote.
        const fs::path out = folder / "out";
        const ToolRun run = runTool({"deid", "--key", key.string(), input.string(), "-o", out.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        expectClean(out, run);

        // A record every host reads: valid, its checksum right, the waveforms as before.
        const fs::path made = out / "canary.rec";
        EXPECT_EQ(runTool({"check", made.string()}).exitCode, 0);
        LibraryView before(readBytes(input));
        LibraryView after(readBytes(made));
        ASSERT_TRUE(before.decode());
        ASSERT_TRUE(after.decode());
        // De-identification may change texts and dates but no sample, so the signals must be
        // identical before and after.
        EXPECT_EQ(decodedSamples(after), decodedSamples(before));
        // rfind with position 0 tests for a prefix: the new id must start with "P". A missing id
        // becomes "" and fails.
        EXPECT_EQ(after.text(3001).value_or("").rfind("P", 0), 0u);
        // The item must still be there and be empty; a missing item would give an empty optional
        // and fail.
        EXPECT_EQ(after.text(3470), std::optional<std::string>(""));
        // The record alone is written: no prefix, which no host reads.
        EXPECT_NE(readBytes(made)[0], 'H');
    }
}

TEST(Deid, ConvertWithDeidLeavesNoCanaryInAnyFormat) {
    // The second word of each entry is the format's name and is used for the trace; WFDB appears
    // twice because --reference selects other signals.
    const std::vector<std::vector<std::string>> formats = {
        {"--to", "wfdb"}, {"--to", "wfdb", "--reference"}, {"--to", "edf"}, {"--to", "csv"}, {"--to", "json"},
        {"--to", "dicom"}, {"--to", "aecg"}};
    for (const auto layout : {RecordLayout::Compact, RecordLayout::Extended}) {
        for (const auto& format : formats) {
            SCOPED_TRACE(std::string(layoutName(layout)) + " " + format[1] + (format.size() > 2 ? " --reference" : ""));
            ScratchFolder folder;
            const fs::path input = folder / "canary.rec";
            writeBytes(input, canaryRecord(layout));
            const fs::path key = writeKey(folder);
            const fs::path out = folder / "out";
            std::vector<std::string> arguments = {"convert", input.string(), "-o", out.string(), "--deid", key.string()};
            arguments.insert(arguments.end(), format.begin(), format.end());
            const ToolRun run = runTool(arguments);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // No log path is given, so the log has to appear in the output folder by default.
            EXPECT_TRUE(fs::exists(out / "deid-log.jsonl"));
            expectClean(out, run);
            if (format[1] == "edf") {
                const Bytes edf = readBytes(out / "canary.edf");
                // In an EDF header the patient field follows the 8-byte version field. "X X X X"
                // is the EDF+ form for unknown code, sex, birth date and name.
                EXPECT_EQ(std::string(edf.begin() + 8, edf.begin() + 15), "X X X X");
            }
        }
    }
}

// Without --deid the same conversion shows the markers: the search sees them.
TEST(Deid, ConvertWithoutDeidShowsTheCanary) {
    ScratchFolder folder;
    const fs::path input = folder / "canary.rec";
    writeBytes(input, canaryRecord(RecordLayout::Extended));
    const ToolRun run = runTool({"convert", input.string(), "-o", (folder / "out").string(), "--to", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The Extended record carries ten marked texts, and canariesIn lists a marker once at most, so
    // a search that could not read JSON output would fall short of 10.
    EXPECT_GE(canariesIn(readBytes(folder / "out" / "canary.json")).size(), 10u);
}

// What every writer gets: content read from the record as de-identified,
// marked so, with an anonymous identity and the input's file name alone.
TEST(Deid, TheConvertersContentIsDeidentifiedBeforeAnyWriter) {
    ScratchFolder folder;
    const fs::path input = folder / "canary.rec";
    writeBytes(input, canaryRecord(RecordLayout::Extended));
    std::string error;
    const fs::path keyPath = writeKey(folder);
    // The result is empty when the key cannot be used, and error then says why; hence the check
    // before *key is read.
    const auto key = ecgplug::host::readKeyFile(keyPath.string(), error);
    ASSERT_TRUE(key) << error;
    const ecgplug::host::DeidSettings settings{*key, {}};
    ecgplug::host::HostRecord record;
    // The same record is read twice, without and with the settings, so the plain content serves as
    // the reference for what must change and what must not.
    const auto plain = ecgplug::host::readRecordContent(input.string(), record);
    const auto deidentified = ecgplug::host::readRecordContent(input.string(), record, &settings);
    ASSERT_TRUE(plain.content && deidentified.content) << deidentified.problem;
    EXPECT_FALSE(plain.content->deidentified);
    EXPECT_EQ(plain.content->identity.patientCode, marker(1) + "\xC3\x84");  // as UTF-8
    const auto& content = *deidentified.content;
    EXPECT_TRUE(content.deidentified);
    EXPECT_EQ(content.source, "canary.rec");
    EXPECT_EQ(content.identity.patientCode, "");
    EXPECT_EQ(content.identity.patientName, "");
    ASSERT_TRUE(content.identity.start);
    // Packing the date as year, month, day keeps calendar order: 5 June 1987 gives 19870605, and a
    // date shifted into the past gives a smaller number.
    EXPECT_LT(content.identity.start->year * 10000 + content.identity.start->month * 100 + content.identity.start->day,
              19870605);
    std::string fields;
    // The line break keeps the end of one field and the start of the next from forming a marker
    // together.
    for (const auto& field : content.fields) fields += field.item.dump() + "\n";
    EXPECT_EQ(canariesIn(Bytes(fields.begin(), fields.end())), std::vector<std::string>{});
    EXPECT_EQ(content.rhythm, plain.content->rhythm);
    EXPECT_EQ(content.reference, plain.content->reference);
}

struct Patient {
    std::string id;
    std::string name;
    writer::DateValue date;
};

// Sets just the id, the name and the first date; the rest is the same fixture for all patients, so
// differences in the results come from these three.
Bytes patientRecord(const Patient& patient) {
    return fixtureRecordWith(RecordLayout::Compact, [&patient](writer::RecordFields& f, std::string&) {
        put(f.text3001, sizeof f.text3001, patient.id);
        put(f.text3470, sizeof f.text3470, patient.name);
        f.firstDate = patient.date;
    });
}

// What the tests compare of a record after the run: the new id, and the date as a day count so
// that shifts can be had by subtraction.
struct Deidentified {
    std::string id;
    long day = 0;  // of the first date, days since 1970
};

// Reads the first four bytes: year in little-endian order, month, day. Counting in days makes
// intervals across month and year ends plain differences; 1 January 1970 gives 0.
long dayNumber(const Bytes& date) {  // the 8-byte date item
    // The bytes DB 07 give 0x07DB, which is 2011.
    int year = date[0] | date[1] << 8;
    const int month = date[2];
    const int day = date[3];
    // The year is taken to start in March, which puts the leap day at its end; January and
    // February therefore count with the year before.
    year -= month <= 2;
    // The Gregorian calendar repeats after 400 years, which are 146097 days. The division is right
    // for years from 0 on.
    const long era = year / 400;
    const long yoe = year - era * 400;
    // Days since 1 March. For 4 May the month index is 2, (153 * 2 + 2) / 5 = 61 are the days of
    // March and April, and 61 + 4 - 1 = 64.
    const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // 719468 is the number of days from 1 March of year 0 to 1 January 1970, so subtracting it
    // moves the zero point there.
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Runs the tool once over all the patients' records with one key. Result i belongs to patient i,
// through the file name r<i>.rec.
std::vector<Deidentified> deidentify(const std::vector<Patient>& patients, const std::string& keyText) {
    ScratchFolder folder;
    std::vector<std::string> arguments = {"deid", "--key", writeKey(folder, 0600, keyText).string()};
    for (std::size_t i = 0; i < patients.size(); ++i) {
        const fs::path path = folder / ("r" + std::to_string(i) + ".rec");
        writeBytes(path, patientRecord(patients[i]));
        arguments.push_back(path.string());
    }
    arguments.insert(arguments.end(), {"-o", (folder / "out").string()});
    const ToolRun run = runTool(arguments);
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Deidentified> made;
    for (std::size_t i = 0; i < patients.size(); ++i) {
        LibraryView view(readBytes(folder / "out" / ("r" + std::to_string(i) + ".rec")));
        // A missing id or date is replaced by an empty text or eight zero bytes, so dayNumber has
        // bytes to read and the caller's comparisons report the failure.
        made.push_back({view.text(3001).value_or(""), dayNumber(view.item(3009).value_or(Bytes(8, 0)))});
    }
    return made;
}

TEST(Deid, OnePatientOnePseudonymAndOffsetOtherPatientsAndKeysOthers) {
    const std::vector<Patient> patients = {
        {"MRN-1001", "Doe^Jane", {2011, {5, 4, 9, 30}}},
        {"MRN-1001", "Doe^Jane", {2012, {1, 20, 8, 0}}},    // the same patient, a later visit
        {"MRN-2002", "Roe^Rick", {2011, {5, 4, 9, 30}}},    // another patient, the same date
        {"", "Poe^Edgar", {2015, {3, 3, 3, 3}}},            // no id: known by the name
        {"", "Poe^Edgar", {2015, {3, 13, 3, 3}}},
    };
    // dayNumber looks at four bytes only, so these short forms of the date are enough: 0x07DB is
    // 2011 and 0x07DC is 2012.
    const long firstDay = dayNumber({0xDB, 0x07, 5, 4});
    const long laterDay = dayNumber({0xDC, 0x07, 1, 20});
    const std::vector<Deidentified> one = deidentify(patients, kKeyText);
    ASSERT_EQ(one.size(), patients.size());
    EXPECT_EQ(one[0].id, one[1].id);
    EXPECT_EQ(one[0].id.size(), 11u);
    // Both visits move by the same offset, so the 261 days between 4 May 2011 and 20 January 2012
    // must remain.
    EXPECT_EQ(one[1].day - one[0].day, laterDay - firstDay) << "intervals within a patient hold";
    // With the next line this bounds the shift: always into the past, by 1 to 730 days.
    EXPECT_LT(one[0].day, firstDay);
    EXPECT_GE(one[0].day, firstDay - 730);
    EXPECT_NE(one[2].id, one[0].id);
    // The two patients have the same date in the source, so different days afterwards mean
    // different offsets.
    EXPECT_NE(one[2].day, one[0].day);
    // Both records lack an id, so the equal pseudonyms must come from the equal names.
    EXPECT_EQ(one[3].id, one[4].id);
    EXPECT_NE(one[3].id, one[0].id);
    EXPECT_EQ(one[4].day - one[3].day, 10);

    // The same patients under another key must get other pseudonyms and offsets, yet the first two
    // records must still agree with each other.
    const std::vector<Deidentified> other = deidentify(patients, "another-key-0b9e44d1c3a7f258");
    EXPECT_NE(other[0].id, one[0].id);
    EXPECT_NE(other[0].day, one[0].day);
    EXPECT_EQ(other[0].id, other[1].id);
}

TEST(Deid, RefusesWithoutAKeyAndAKeyOthersCanRead) {
    ScratchFolder folder;
    const fs::path input = writeFixture(folder, "a.rec");
    const fs::path out = folder / "out";
    const ToolRun none = runTool({"deid", input.string(), "-o", out.string()});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("--key KEYFILE"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("no default key"), std::string::npos) << none.err;
    // An empty key path must be refused like a missing one; it must not turn into a conversion
    // without de-identification.
    const ToolRun convertNone = runTool({"convert", input.string(), "-o", out.string(), "--to", "csv", "--deid", ""});
    EXPECT_EQ(convertNone.exitCode, 2);

    struct KeyCase {
        mode_t mode;
        const char* says;
    };
    // The last mode lets others write but not read, and it is refused like the two that let the
    // group or others read.
    for (const KeyCase c : {KeyCase{0644, "mode 0644"}, KeyCase{0640, "mode 0640"}, KeyCase{0602, "mode 0602"}}) {
        SCOPED_TRACE(c.says);
        const fs::path key = writeKey(folder, c.mode);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"deid", "--key", key.string(), input.string(), "-o", out.string()},
              std::vector<std::string>{"convert", input.string(), "-o", out.string(), "--to", "edf", "--deid",
                                       key.string()}}) {
            const ToolRun run = runTool(arguments);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("chmod 600"), std::string::npos) << run.err;
            // The message may describe the key file but must not quote its content.
            EXPECT_EQ(run.err.find(kKeyText), std::string::npos);
        }
        // Both refusals have to come before any writing, so neither command may have left its
        // output.
        EXPECT_FALSE(fs::exists(out / "a.rec"));
        EXPECT_FALSE(fs::exists(out / "a.edf"));
    }
    // The mode is right this time, so the five-byte length alone is the reason for the refusal.
    const fs::path shortKey = writeKey(folder, 0600, "short");
    const ToolRun tooShort = runTool({"deid", "--key", shortKey.string(), input.string(), "-o", out.string()});
    EXPECT_EQ(tooShort.exitCode, 2);
    EXPECT_NE(tooShort.err.find("fewer than 16 bytes"), std::string::npos) << tooShort.err;
}

// Takes the digest from the system's sha256sum and not from the program under test. Its output
// starts with 64 hex digits, followed by the file name. The path is quoted for spaces and must not
// contain a single quote itself.
std::string sha256Of(const fs::path& path) {
    const ToolRun run = runShell("sha256sum '" + path.string() + "'");
    return run.out.substr(0, 64);
}

TEST(Deid, TheAuditLogDescribesEachFileAndVerifies) {
    ScratchFolder folder;
    const fs::path input = folder / "canary.rec";
    writeBytes(input, canaryRecord(RecordLayout::Extended));
    const fs::path key = writeKey(folder);
    const fs::path out = folder / "out";
    // Keeping text 3382 gives the log one field whose action differs from the default, which the
    // checks below rely on.
    ASSERT_EQ(runTool({"deid", "--key", key.string(), input.string(), "-o", out.string(), "--keep", "3382"}).exitCode, 0);
    const fs::path log = out / "deid-log.jsonl";
    const auto lines = linesOf(readText(log));
    // One input file, one line of JSON.
    ASSERT_EQ(lines.size(), 1u);
    const nlohmann::json entry = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(entry["input"]["sha256"], sha256Of(input));
    EXPECT_EQ(entry["outputs"][0]["sha256"], sha256Of(out / "canary.rec"));
    EXPECT_EQ(entry["command"], "deid");
    EXPECT_FALSE(entry["version"].get<std::string>().empty());
    // The record has an id, so the pseudonym comes from it and not from the name.
    EXPECT_EQ(entry["patientKnownBy"], "id");
    // 64 hex digits are a 32-byte hash: the log records the shift as a keyed hash, not as the
    // number of days.
    EXPECT_EQ(entry["dateShiftKeyedHash"].get<std::string>().size(), 64u);
    // The policy lists the kept fields as well as the altered ones, under the code and the name of
    // the item.
    EXPECT_EQ(entry["policy"]["3001 id"], "pseudonym");
    EXPECT_EQ(entry["policy"]["3470 name"], "removed");
    EXPECT_EQ(entry["policy"]["3009 date"], "shifted");
    EXPECT_EQ(entry["policy"]["3382 text-3382"], "kept");
    EXPECT_EQ(entry["policy"]["3602 variable-text"], "cleared");
    EXPECT_EQ(entry["policy"]["3582 number-3582"], "kept");
    // Unlike the policy, this list holds only the fields that were altered, so text-3382 must be
    // absent from it. The comparison below also fixes their order.
    std::vector<std::string> touched;
    for (const auto& field : entry["fields"]) {
        touched.push_back(field["name"]);
        EXPECT_EQ(field["oldValueKeyedHash"].get<std::string>().size(), 64u);
    }
    EXPECT_EQ(touched, (std::vector<std::string>{"id", "text-3002", "date", "text-3012", "text-3016", "text-3017",
                                                 "second-date", "name", "variable-text"}));
    // The kept text is still there, and only it.
    const std::vector<std::string> left = canariesIn(readBytes(out / "canary.rec"));
    // Marker 5 is the one that canaryRecord puts into text 3382.
    EXPECT_EQ(left, std::vector<std::string>{marker(5)});

    const ToolRun verified = runTool({"deid", "--verify", log.string()});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.err.find("1 output, 1 matches"), std::string::npos) << verified.err;
    // One appended byte changes the digest, which is enough for the log to stop matching.
    Bytes changed = readBytes(out / "canary.rec");
    changed.push_back(0);
    writeBytes(out / "canary.rec", changed);
    const ToolRun mismatch = runTool({"deid", "--verify", log.string()});
    EXPECT_EQ(mismatch.exitCode, 1);
    // The finding goes to standard output as a single line that starts with the file's path.
    EXPECT_EQ(mismatch.out, (out / "canary.rec").string() + ": differs from the file the log describes\n");
}

TEST(Deid, KeepTakesFreeTextsOnly) {
    ScratchFolder folder;
    const fs::path input = writeFixture(folder, "a.rec");
    const fs::path key = writeKey(folder);
    // The name by its word, the id by its code, a date, a number field, and a word that names no
    // item.
    for (const char* item : {"name", "3001", "date", "3582", "nothing"}) {
        SCOPED_TRACE(item);
        const ToolRun run = runTool({"deid", "--key", key.string(), input.string(), "-o", (folder / "out").string(),
                                     "--keep", item});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("--keep"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(folder / "out" / "a.rec"));
}

TEST(Deid, InPlaceKeepsABackupAndNeedsALog) {
    ScratchFolder folder;
    const fs::path input = writeFixture(folder, "a.rec", RecordLayout::Extended);
    const Bytes original = readBytes(input);
    const fs::path key = writeKey(folder);
    // In-place work has no output folder where the log could go, so --log is required, and the
    // refusal must leave the input untouched.
    const ToolRun noLog = runTool({"deid", "--key", key.string(), input.string(), "--in-place"});
    EXPECT_EQ(noLog.exitCode, 2);
    EXPECT_EQ(readBytes(input), original);
    const ToolRun run =
        runTool({"deid", "--key", key.string(), input.string(), "--in-place", "--log", (folder / "log.jsonl").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The backup holds the original bytes, so it still shows the patient; it lies beside the
    // record under a numbered name.
    EXPECT_EQ(readBytes(folder / "a.rec.~1~"), original);
    LibraryView view(readBytes(input));
    ASSERT_TRUE(view.valid());
    EXPECT_EQ(view.text(3470), std::optional<std::string>(""));
    // The log must describe the file as it is after the replacement, not the original.
    EXPECT_EQ(runTool({"deid", "--verify", (folder / "log.jsonl").string()}).exitCode, 0);
}

// The variable text reads whole only with a byte more than its size answer: a
// last character behind spaces is cleared too.
TEST(Deid, ClearsAVariableTextThatEndsInOneCharacter) {
    ScratchFolder folder;
    const fs::path input = folder / "v.rec";
    writeBytes(input, fixtureRecordWith(RecordLayout::Compact, [](writer::RecordFields&, std::string& text) {
                   text = "      Q";
               }));
    ASSERT_EQ(runTool({"deid", "--key", writeKey(folder).string(), input.string(), "-o", (folder / "out").string()})
                  .exitCode,
              0);
    LibraryView view(readBytes(folder / "out" / "v.rec"));
    // The item's bytes are examined instead of its text, so a character left behind the spaces
    // cannot escape the count.
    const auto text = view.item(3602, 0, 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::count(text->begin(), text->end(), 'Q'), 0);
}

// A name copied into bytes that no item reaches cannot be removed through the
// items: the record is refused, not written with the copy in it.
TEST(Deid, RefusesARecordWithARemovedTextLeftOutsideItsFields) {
    ScratchFolder folder;
    Bytes record = fixtureRecord(RecordLayout::Extended);
    const std::string name = kFixtureName;
    std::copy(name.begin(), name.end(), record.begin() + 60);  // block 0, read by no item
    const fs::path input = folder / "copy.rec";
    writeBytes(input, record);
    // Even with --force the tool must not write a record that still holds the removed name.
    const ToolRun run = runTool({"deid", "--key", writeKey(folder).string(), input.string(), "-o",
                                 (folder / "out").string(), "--force"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("a removed text is still in the record"), std::string::npos) << run.err;
    // The message has to report the leftover without repeating the name in it.
    EXPECT_EQ(run.err.find(name), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "out" / "copy.rec"));
}

// encode --deid: the source's facts and the --set values are written, then
// de-identified before the record is saved, one file or a batch.
TEST(Deid, EncodeWithDeidLeavesNoCanaryInTheRecordOrTheLog) {
    ScratchFolder folder;
    writeBytes(folder / "canary.rec", canaryRecord(RecordLayout::Compact));
    fs::create_directories(folder / "in");
    for (const char* name : {"a.csv", "b.csv"}) {
        // The CSV carries times and samples but no texts or dates, so the markers enter the new
        // records through --set alone.
        const ToolRun decoded = runTool({"decode", (folder / "canary.rec").string(), "-o", (folder / "in" / name).string()});
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    }
    const fs::path key = writeKey(folder);
    // These options serve both the single and the batch run. They address items by code as well as
    // by name, and give one date in a spelling that the search knows.
    const std::vector<std::string> sets = {"--set", "3001=" + marker(1), "--set", "name=" + marker(2) + "^" + marker(3),
                                           "--set", "3002=" + marker(4), "--set", "date=1987-06-05T13:21",
                                           "--effort", "0", "--deid", key.string()};
    std::vector<std::string> one = {"encode", (folder / "in" / "a.csv").string(), "-o", (folder / "one" / "a.rec").string()};
    fs::create_directories(folder / "one");
    one.insert(one.end(), sets.begin(), sets.end());
    const ToolRun single = runTool(one);
    ASSERT_EQ(single.exitCode, 0) << single.err;
    // expectClean wants at least two files, so the log must have been written beside the single
    // record.
    expectClean(folder / "one", single);
    // A folder as the input makes this a batch: a.csv and b.csv become a.rec and b.rec in the
    // output folder.
    std::vector<std::string> batch = {"encode", (folder / "in").string(), "-o", (folder / "many").string()};
    batch.insert(batch.end(), sets.begin(), sets.end());
    const ToolRun many = runTool(batch);
    ASSERT_EQ(many.exitCode, 0) << many.err;
    expectClean(folder / "many", many);

    // The records are records, their id a pseudonym; the log names the command.
    for (const fs::path& record : {folder / "one" / "a.rec", folder / "many" / "a.rec", folder / "many" / "b.rec"}) {
        const ToolRun checked = runTool({"check", record.string()});
        EXPECT_EQ(checked.exitCode, 0) << record << checked.err;
        const auto document = nlohmann::json::parse(runTool({"info", "--json", "--no-samples", record.string()}).out);
        // The id was set to marker 1, so a value that starts with "P" shows that it was replaced
        // after --set had been applied.
        EXPECT_EQ(document["items"]["3001"]["value"].get<std::string>().substr(0, 1), "P") << record;
    }
    std::ifstream log(folder / "many" / "deid-log.jsonl");
    std::size_t lines = 0;
    // The counter goes up once per line read, so the check after the loop demands one log entry
    // for each of the two records.
    for (std::string line; std::getline(log, line); ++lines)
        EXPECT_EQ(nlohmann::json::parse(line)["command"], "encode") << line;
    EXPECT_EQ(lines, 2u);
}

}  // namespace
}  // namespace clitest
