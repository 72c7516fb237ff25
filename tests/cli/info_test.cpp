// ecgplug info: the table, and the JSON checked against the library's own
// answers, item by item, for records of both layouts and the sample records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <set>

#include "cli_harness.h"
#include "fixture_records.h"

namespace clitest {
namespace {

using nlohmann::json;

// Without an output line the result is a null value instead of a read past the end of lines; text
// that is not JSON makes json::parse throw, which also fails the test.
json infoJson(const fs::path& record) {
    const ToolRun run = runTool({"info", "--json", record.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = linesOf(run.out);
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? json() : json::parse(lines[0]);
}

void appendLittle16(Bytes& bytes, long value) {
    // Low byte first, as the library delivers its numbers: 500 gives F4 01. A negative value keeps
    // its two's complement bits, so -2 gives FE FF.
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// The bytes that `value` (one element of an item of `form`) stands for, to be
// compared with the start of what the library delivered.
Bytes bytesOf(const std::string& form, const json& value, const json& parts) {
    // Works backwards from the JSON to the bytes it was made from, so that one comparison serves
    // all forms. A form unknown here fails the test, which makes a new form in the tool show up.
    Bytes bytes;
    if (form == "text") {
        const std::string text = value.get<std::string>();
        bytes.assign(text.begin(), text.end());
    } else if (form == "byte") {
        bytes.push_back(value.get<std::uint8_t>());
    } else if (form == "number" || form == "signed-number") {
        appendLittle16(bytes, value.get<long>());
    } else if (form == "bytes") {
        bytes = value.get<Bytes>();
    } else if (form == "entries") {
        for (const json& entry : value)
            for (const json& byte : entry) bytes.push_back(byte.get<std::uint8_t>());
    } else if (form == "number-pair" || form == "numbers" || form == "samples") {
        for (const json& number : value) appendLittle16(bytes, number.get<long>());
    } else if (form == "date") {
        // The date is rebuilt from parts, not from the displayed string. It covers six bytes up to
        // the minute, fewer than the item has.
        appendLittle16(bytes, parts["year"].get<long>());
        for (const char* part : {"month", "day", "hour", "minute"}) bytes.push_back(parts[part].get<std::uint8_t>());
    } else if (form == "float") {
        // memcpy takes the float's own bytes in the machine's order, so the match is exact to the
        // bit, with no tolerance.
        const float number = value.get<float>();
        bytes.resize(4);
        std::memcpy(bytes.data(), &number, 4);
    } else {
        ADD_FAILURE() << "unknown form " << form;
    }
    return bytes;
}

// Items whose index selects an element, and how many elements the JSON lists.
bool isIndexed(std::uint16_t code) { return (code >= 3712 && code <= 3716) || code == 4078 || code == 4079; }

// Every item in the JSON holds what the library delivers for it, and every item
// the library answers for this record is in the JSON.
void expectJsonMatchesLibrary(const fs::path& record) {
    // Compares in both directions: first a sweep records which codes the library answers, then the
    // JSON items are checked one by one against it, and last the recorded codes are looked up in
    // the JSON. An ASSERT here leaves only this function, so a caller goes on with its next
    // record.
    SCOPED_TRACE(record.string());
    const json document = infoJson(record);
    ASSERT_TRUE(document.is_object());
    ASSERT_TRUE(document["valid"].get<bool>());
    LibraryView view(readBytes(record));
    ASSERT_TRUE(view.valid());
    EXPECT_EQ(document["decodes"].get<bool>(), view.decode());

    std::set<std::uint16_t> answered;
    // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (std::uint32_t code = 1; code <= 0xFFFF; ++code) {
        // The JSON reports these two as valid and decodes, compared above, so they are not
        // expected among the items.
        if (code == ECGPLUG_ITEM_VALIDITY || code == ECGPLUG_ITEM_DECODE) continue;
        if (view.sizeOf(static_cast<std::uint16_t>(code)) > 0) answered.insert(static_cast<std::uint16_t>(code));
    }
    std::set<std::uint16_t> listed;
    for (const auto& [key, item] : document["items"].items()) {
        const auto code = static_cast<std::uint16_t>(std::stoi(key));
        listed.insert(code);
        SCOPED_TRACE("item " + key);
        const std::string form = item["form"].get<std::string>();
        const json& value = item["value"];
        if (isIndexed(code)) {
            ASSERT_TRUE(value.is_array());
            // The suffix is 9 characters long; number-by-index leaves number, which bytesOf knows.
            ASSERT_EQ(form.substr(form.size() - 9), "-by-index");
            const std::string elementForm = form.substr(0, form.size() - 9);
            for (std::size_t index = 0; index < value.size(); ++index) {
                const auto bytes = view.item(code, static_cast<std::int32_t>(index));
                // A null marks an index the library does not answer; a number in its place, or a
                // null where there is an answer, is an error.
                ASSERT_EQ(bytes.has_value(), !value[index].is_null()) << "index " << index;
                if (bytes) {
                    const Bytes expected = bytesOf(elementForm, value[index], json());
                    EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + static_cast<long>(expected.size())), expected);
                }
            }
            continue;
        }
        auto bytes = view.item(code, 0, code == ECGPLUG_ITEM_VARIABLE_TEXT ? 256 : 0);
        if (!bytes && (code == ECGPLUG_ITEM_VARIABLE_TEXT || code == 3718 || code == 3719)) {
            // An empty variable text or beat table answers a size of 0.
            EXPECT_TRUE(value == json("") || value == json::array()) << value;
            continue;
        }
        ASSERT_TRUE(bytes.has_value()) << "the library does not answer an item the JSON lists";
        if (code == ECGPLUG_ITEM_VARIABLE_TEXT) continue;  // trimmed; compared by the field tests
        // The library's text is cut at its first zero byte, since the JSON string holds no
        // terminator or padding; without a zero byte nothing is removed.
        if (form == "text") bytes->erase(std::find(bytes->begin(), bytes->end(), 0), bytes->end());
        const Bytes expected = bytesOf(form, value, item.value("parts", json()));
        ASSERT_LE(expected.size(), bytes->size());
        EXPECT_EQ(Bytes(bytes->begin(), bytes->begin() + static_cast<long>(expected.size())), expected);
        // For the remaining forms a prefix match is not enough: the sizes must agree, so the JSON
        // cannot drop the tail of an item unnoticed. A date stops at the minute, and a pair may be
        // followed by further bytes.
        if (form != "date" && form != "number-pair") {
            EXPECT_EQ(expected.size(), bytes->size()) << "left out bytes";
        }
    }
    for (const std::uint16_t code : answered)
        EXPECT_TRUE(listed.count(code) == 1) << "item " << code << " answers but the JSON lacks it";
    // The sweep serves here too: the tool may not call an item unanswered when the library gives
    // it a size.
    for (const json& code : document["unanswered"]) EXPECT_EQ(answered.count(code.get<std::uint16_t>()), 0u) << code;
}

TEST(InfoJson, EveryItemMatchesTheLibraryForBothLayouts) {
    for (const auto layout : {ecgplug::RecordLayout::Compact, ecgplug::RecordLayout::Extended}) {
        ScratchFolder folder;
        expectJsonMatchesLibrary(writeFixture(folder, "fixture.rec", layout));
    }
}

TEST(InfoJson, EveryItemMatchesTheLibraryForTheSampleRecords) {
    const auto samples = allSamples();
    if (samples.size() < 2) GTEST_SKIP() << "no waveform sample records in examples/ yet";
    for (const fs::path& sample : samples) expectJsonMatchesLibrary(sample);
}

// The value of item `code`, or the text "absent" (which no test expects).
json valueOf(const json& items, const char* code) {
    // The lookup is guarded because operator[] on a const json object must not be given a key it
    // lacks.
    return items.contains(code) ? items[code]["value"] : json("absent");
}

TEST(InfoJson, KnownFieldsOfWriterRecordsReadAsWritten) {
    for (const auto layout : {ecgplug::RecordLayout::Compact, ecgplug::RecordLayout::Extended}) {
        const bool compact = layout == ecgplug::RecordLayout::Compact;
        SCOPED_TRACE(compact ? "Compact" : "Extended");
        ScratchFolder folder;
        const json document = infoJson(writeFixture(folder, "fixture.rec", layout));
        const json& items = document["items"];
        EXPECT_EQ(document["layout"], compact ? "Compact" : "Extended");
        EXPECT_TRUE(document["checksum"]["matches"].get<bool>());
        // The expected values come from fixtureRecord, and some read back in another shape: the
        // digits 120 and 080 become the numbers 120 and 80, and the number 7 becomes the text
        // 0007. Of the ten numbers from 100 up, the first and last are checked, in items 3582 and
        // 3591.
        EXPECT_EQ(valueOf(items, "3001"), kFixtureId);
        EXPECT_EQ(valueOf(items, "3470"), kFixtureName);
        EXPECT_EQ(valueOf(items, "3009"), "2011-05-04T09:30");
        EXPECT_EQ(items.value("3009", json()).value("parts", json()).value("year", 0), kFixtureYear);
        EXPECT_EQ(valueOf(items, "3280"), "2019-12-31T23:59");
        EXPECT_EQ(valueOf(items, "3003"), json::array({120, 80}));
        EXPECT_EQ(valueOf(items, "3602"), kFixtureVariableText);
        EXPECT_EQ(valueOf(items, "3211"), "0007");
        EXPECT_EQ(valueOf(items, "3582"), 100);
        EXPECT_EQ(valueOf(items, "3591"), 109);
        EXPECT_EQ(items.contains("3016"), !compact);
        EXPECT_EQ(items.contains("3840"), compact);
        if (!compact) {
            EXPECT_EQ(valueOf(items, "3016"), kFixtureText3016);
        }
        EXPECT_EQ(valueOf(items, "3717"), kFixtureBeats);
        EXPECT_EQ(valueOf(items, "4077"), kFixtureMarks);
        EXPECT_EQ(valueOf(items, "4078"), json::array({500, 1000, 1500}));
        EXPECT_EQ(valueOf(items, "3721"), 500);
        EXPECT_EQ(valueOf(items, "3712"), json::array({1200, nullptr, nullptr, nullptr, nullptr, nullptr}))
            << "a record with group 0 only";
        EXPECT_EQ(valueOf(items, "3700").size(), 5000u);
        EXPECT_EQ(valueOf(items, "3720").size(), 7200u);
    }
}

TEST(InfoJson, NoSamplesLeavesOnlyTheWaveformItemsOut) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "fixture.rec");
    const json full = infoJson(record);
    const ToolRun run = runTool({"info", "--json", "--no-samples", record.string()});
    ASSERT_EQ(run.exitCode, 0);
    const json small = json::parse(run.out);
    for (const auto& [key, item] : full["items"].items()) {
        // The comparison works both ways: a samples item must be gone and any other must still be
        // there.
        EXPECT_EQ(small["items"].contains(key), item["form"] != "samples") << key;
    }
}

TEST(InfoTable, ShowsLayoutChecksumFieldsAndCounts) {
    ScratchFolder folder;
    const fs::path record = writeFixture(folder, "fixture.rec", ecgplug::RecordLayout::Extended);
    const ToolRun run = runTool({"info", record.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The spaces belong to the match, so the column layout is fixed by this list, and a closing
    // newline rules out trailing text. The order of the lines is not checked.
    const std::string expected[] = {
        record.string() + "\n",
        "  layout                   Extended\n",
        "  valid (5000)             yes\n",
        "recomputed: matches\n",
        "  waveforms (3836)         decode: 12 leads of 5000 samples at 500 Hz\n",
        "  3001 (id)                \"CLI000042\"\n",
        "  3470 (name)              \"Doe^Jane\"\n",
        "  3016 (text-3016)         \"Extended 3016\"\n",
        "  3602 (variable-text)     \"Sinus rhythm\"\n",
        "  3009 (date)              2011-05-04T09:30\n",
        "  3717 (beat-count)        5\n",
        "  4077 (mark-count)        3\n",
        "  group 0 ",
    };
    for (const std::string& line : expected) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

TEST(InfoTable, ReportsAChangedChecksumAndAPrefixedRecord) {
    ScratchFolder folder;
    Bytes record = fixtureRecord(ecgplug::RecordLayout::Compact, true);
    // The prefix takes 128 bytes, so this is offset 40 of the record proper. XOR with a nonzero
    // value changes the byte whatever it was. The run still exits 0: a wrong checksum is shown,
    // not refused.
    record[128 + 40] ^= 0x5A;  // a byte the checksum covers; the stored sum stays
    writeBytes(folder / "prefixed.rec", record);
    const ToolRun run = runTool({"info", (folder / "prefixed.rec").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("recomputed: DIFFERS"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"CLI000042\""), std::string::npos);
}

TEST(Info, SeveralFilesGiveOneAnswerEachAndTheWorstExitCode) {
    ScratchFolder folder;
    const fs::path good = writeFixture(folder, "good.rec");
    const std::string missing = (folder / "missing.rec").string();
    // The missing file stands between two good ones, so the third line proves that a problem does
    // not end the run. The exit code is the missing file's 3, although the other two succeed.
    const ToolRun run = runTool({"info", "--json", good.string(), missing, good.string()});
    EXPECT_EQ(run.exitCode, 3);
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(json::parse(lines[0])["file"], good.string());
    EXPECT_EQ(json::parse(lines[1])["problem"], "no such file");
    EXPECT_EQ(json::parse(lines[2])["items"]["3470"]["value"], kFixtureName);
    EXPECT_EQ(linesOf(run.err), std::vector<std::string>{"ecgplug: " + missing + ": no such file"});
}

}  // namespace
}  // namespace clitest
