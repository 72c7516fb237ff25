/*
 * Builds ECG records in memory with the ecgplug writer, so that the command line tests have known
 * values to look for. Lead and reference curves are computed, run-encoded and hung into a wave
 * section; the record's fields are then filled from the fixture constants, an optional callback
 * may change them, and the writer turns the whole into bytes. The structures handed to the writer
 * hold pointers into local buffers, which therefore have to live until the last write. Writer
 * errors are reported through gtest expectations and do not stop the function.
 */
#include "fixture_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "writer/record_writer.h"
#include "writer/run_code.h"

namespace clitest {

namespace {

namespace writer = ecgplug::writer;

// 1250 is a quarter of the 5000 samples that make up 10 s at 500 Hz; 2400 is eight blocks of 300.
constexpr int kQuarterRateValues = 1250;
constexpr int kReferenceValues = 2400;

// The buffer starts at the largest permitted size, because the encoded length is known only
// afterwards, and is then cut to the length the encoder reports.
Bytes encodeStream(const std::vector<std::int32_t>& values, int runLimit, std::int32_t maxLength) {
    Bytes stream(static_cast<std::size_t>(maxLength), 0);
    const writer::WriteResult result = writer::encodeRunStream(values.data(), static_cast<std::int32_t>(values.size()),
                                                               runLimit, maxLength, stream.data(), maxLength);
    EXPECT_EQ(result.error, writer::WriterError::None) << writer::describeError(result.error);
    stream.resize(static_cast<std::size_t>(result.length));
    return stream;
}

// Lead i: first differences of a slow sine whose amplitude and period differ per
// lead (lead II swings by about 0.5 mV at 0.625 microvolts a unit).
Bytes leadStream(int lead) {
    std::vector<std::int32_t> differences;
    // Starting from 0 makes the first difference the starting level itself: lead 1 begins at 5, so
    // its first value is 5.
    long previous = 0;
    for (int m = 0; m < kQuarterRateValues; ++m) {
        const double phase = 2.0 * M_PI * m / (90.0 + 13.0 * lead);
        // The level is rounded before the difference is taken, so the differences add up to the
        // rounded curve exactly and rounding errors do not pile up.
        const long level = std::lround((60.0 * lead + 100.0) * std::sin(phase) + (lead % 3) * 5.0);
        differences.push_back(static_cast<std::int32_t>(level - previous));
        previous = level;
    }
    return encodeStream(differences, writer::kLeadRunLimit, writer::kMaxLeadStreamLength);
}

// Eight 300-sample reference beats as second differences: a triangle per lead.
Bytes referenceStream() {
    std::vector<std::int32_t> values(kReferenceValues, 0);
    for (int lead = 0; lead < 8; ++lead) {
        std::int32_t* block = values.data() + 300 * lead;
        // For lead 1 the curve rests at 1, climbs by 2 a sample from 110 to a peak of 31 at 124,
        // and is back at 1 by 139. The three later entries, 2, -4 and 2, sum to zero; otherwise
        // the curve would keep sloping to the end of the block.
        block[0] = lead;  // two absolute values, then second differences
        block[1] = lead;
        block[110] = lead + 1;
        block[125] = -2 * (lead + 1);
        block[140] = lead + 1;
    }
    return encodeStream(values, writer::kReferenceRunLimit, writer::kMaxReferenceStreamLength);
}

// Text longer than size - 1 is cut, and the last byte stays zero. The rest of the field is zeroed
// too, so equal inputs give equal records. size must be at least 1.
void copyText(char* field, std::size_t size, const char* text) {
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

}  // namespace

Bytes fixtureRecord(ecgplug::RecordLayout layout, bool headerPrefix) {
    return fixtureRecordWith(layout, {}, headerPrefix);
}

Bytes fixtureRecordWith(ecgplug::RecordLayout layout, const FixtureEdit& edit, bool headerPrefix) {
    // The streams are finished before the section below takes their addresses; adding or resizing
    // one afterwards could leave it with a dangling pointer.
    std::vector<Bytes> leads;
    for (int lead = 0; lead < writer::kStoredLeadCount; ++lead) leads.push_back(leadStream(lead));
    const Bytes reference = referenceStream();

    auto section = std::make_unique<writer::WaveSection>();
    *section = {};
    section->spanBefore = 120;
    section->spanAfter = 340;
    section->group0 = {{0, 0}, 300, 40, 60, 100, 150, 230};
    section->beatCount = kFixtureBeats;
    const std::uint16_t beatRows[kFixtureBeats] = {300, 700, 1100, 1500, 1900};
    // The fourth beat alone gets 1 as its second value, so the beats are not all alike.
    for (int i = 0; i < kFixtureBeats; ++i)
        section->beats[i] = {beatRows[i], static_cast<std::uint8_t>(i == 3 ? 1 : 0)};
    section->markCount = kFixtureMarks;
    // Marks are spaced 500 apart and numbered from 1: 500 with 1, 1000 with 2, and so on.
    for (int i = 0; i < kFixtureMarks; ++i)
        section->marks[i] = {static_cast<std::uint16_t>(500 * (i + 1)), static_cast<std::uint8_t>(i + 1)};
    section->referenceStream = {reference.data(), static_cast<std::int32_t>(reference.size())};
    for (int lead = 0; lead < writer::kStoredLeadCount; ++lead)
        section->leadStreams[lead] = {leads[static_cast<std::size_t>(lead)].data(),
                                      static_cast<std::int32_t>(leads[static_cast<std::size_t>(lead)].size())};

    writer::RecordContents contents{};
    contents.layout = layout;
    writer::RecordFields& f = contents.fields;
    copyText(f.text3001, sizeof f.text3001, kFixtureId);
    f.firstDate = {static_cast<std::uint16_t>(kFixtureYear), {5, 4, 9, 30}};
    f.secondDate = {2019, {12, 31, 23, 59}};
    copyText(f.text3470, sizeof f.text3470, kFixtureName);
    copyText(f.text3002, sizeof f.text3002, kFixtureText3002);
    copyText(f.text3382, sizeof f.text3382, kFixtureText3382);
    copyText(f.text3016, sizeof f.text3016, kFixtureText3016);
    copyText(f.text3012, sizeof f.text3012, "ext3012");
    copyText(f.text3017, sizeof f.text3017, "Extended 3017");
    // Exactly three digits are copied, without a terminator.
    std::memcpy(f.digits3209, "120", 3);
    std::memcpy(f.digits3208, "080", 3);
    f.code3004 = 1;
    f.char3281 = 'M';
    f.number3211 = 7;
    for (int i = 0; i < 10; ++i) f.numbers3582[i] = static_cast<std::uint16_t>(100 + i);
    std::string text = kFixtureVariableText;
    // The callback runs after the defaults, so it can override them, and before contents.text
    // takes the string's address and length, since a longer text may move the string's storage.
    if (edit) edit(f, text);
    contents.text = {reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size())};
    const Bytes extra(6, 0xE6);
    contents.extra = {extra.data(), static_cast<std::int32_t>(extra.size())};
    contents.section = section.get();
    contents.headerPrefix = headerPrefix;

    // The first call has no buffer and serves to learn the length; the second fills a buffer of
    // exactly that size from the same contents.
    const writer::WriteResult size = writer::writeRecord(contents, nullptr, 0);
    EXPECT_EQ(size.error, writer::WriterError::None) << writer::describeError(size.error);
    Bytes record(static_cast<std::size_t>(size.length), 0);
    const writer::WriteResult written = writer::writeRecord(contents, record.data(), size.length);
    EXPECT_EQ(written.error, writer::WriterError::None) << writer::describeError(written.error);
    return record;
}

fs::path writeFixture(const ScratchFolder& folder, const std::string& name, ecgplug::RecordLayout layout) {
    const fs::path path = folder / name;
    writeBytes(path, fixtureRecord(layout));
    return path;
}

}  // namespace clitest
