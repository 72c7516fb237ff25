// The record writer: frames, field places and the waveform section's structure.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/read_items.h"
#include "support/host_record.h"
#include "support/library.h"
#include "support/record_builder.h"
#include "writer/record_writer.h"

namespace ecgplug::writer {
namespace {

using ecgtest::Bytes;

// Builds records in memory and checks the writer from two independent sides: bytes at offsets
// written out by hand, and the answers the read library gives for the same bytes. A test fills a
// RecordContents, or a WaveSection with valid minimal streams, and usually passes it through
// write(), which asks for the size before it fills a buffer. The refusal cases instead call the
// writer directly and compare error codes. Sections are built from pointers into a Streams object
// or a local array, so those buffers must stay alive until the last write.
struct Streams {
    // Nine minimal streams: streamLength 2, no code bytes.
    std::uint8_t empty[2] = {0, 2};
};

// Gives a section the one reference stream and the lead streams it needs to be accepted; a null
// stream is refused with BadStream. The same two bytes can serve for each of them, since the
// writer just reads them. Tests then change the one part they are about.
void useEmptyStreams(WaveSection& section, const Streams& streams) {
    section.referenceStream = {streams.empty, 2};
    for (StreamView& lead : section.leadStreams) lead = {streams.empty, 2};
}

// Makes the two calls the writer is built for: a null buffer returns the needed length, then a
// buffer of exactly that length is filled. Both lengths must agree, or a caller that allocates
// from the first call would have the wrong size. The checks are EXPECT because an ASSERT cannot be
// used in a function that returns a value.
Bytes write(const RecordContents& contents) {
    const WriteResult size = writeRecord(contents, nullptr, 0);
    EXPECT_EQ(size.error, WriterError::None) << describeError(size.error);
    Bytes out(static_cast<std::size_t>(size.length));
    const WriteResult written = writeRecord(contents, out.data(), size.length);
    EXPECT_EQ(written.error, WriterError::None);
    EXPECT_EQ(written.length, size.length);
    return out;
}

// The verdict is the return value itself, so no buffer is passed. The record may still carry its
// 128-byte prefix here.
std::int32_t validity(const Bytes& record) {
    ecgtest::HostRecord host(record);
    return ecgtest::releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0);
}

TEST(RecordWriter, FramesOfBothLayoutsPassTheirLayoutTest) {
    Streams streams;
    auto section = std::make_unique<WaveSection>();
    useEmptyStreams(*section, streams);
    // Seven bytes of a value that is neither zero nor the text's 'T'. The odd count means that
    // what follows the extra bytes does not stay aligned by chance.
    const Bytes extra(7, 0xE7);
    struct Case { RecordLayout layout; std::int32_t textLength; bool withExtra; bool withSection; bool prefix; };
    const Case cases[] = {
        {RecordLayout::Compact, 0, false, false, false},
        {RecordLayout::Compact, 1, false, true, false},
        {RecordLayout::Compact, 255, false, true, true},
        {RecordLayout::Extended, 0, false, false, false},
        {RecordLayout::Extended, 12, true, true, false},
        {RecordLayout::Extended, 255, true, true, true},
    };
    // The cases cover the text lengths at both ends, 0 and 255, since the length is stored in one
    // byte, and records with and without a waveform section.
    for (const Case& c : cases) {
        const Bytes text(static_cast<std::size_t>(c.textLength), 'T');
        RecordContents contents{};
        contents.layout = c.layout;
        contents.text = {text.data(), c.textLength};
        contents.extra = c.withExtra ? ByteView{extra.data(), 7} : ByteView{nullptr, 0};
        contents.section = c.withSection ? section.get() : nullptr;
        contents.headerPrefix = c.prefix;
        const Bytes out = write(contents);
        SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(c.layout) << " text " << c.textLength);

        // The prefix stands in front of the record and is not part of it: the stored lengths and
        // offsets count from the byte after it. It is cut off before the offsets below are used.
        const std::size_t prefix = c.prefix ? 128 : 0;
        if (c.prefix) {
            EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "HDR");
        }
        const Bytes record(out.begin() + static_cast<long>(prefix), out.end());
        const bool compact = c.layout == RecordLayout::Compact;
        const std::size_t extraLength = compact || !c.withExtra ? 0 : 7;
        // Where the section starts. Compact has 316 bytes before the text ends up adding its
        // length; Extended has 336, which include the two-byte count of the extra bytes, plus text
        // and extra. With 12 characters and 7 extra bytes that gives 336 + 12 + 7 = 355.
        const std::size_t start = compact ? 316 + text.size() : 336 + text.size() + extraLength;
        EXPECT_EQ(ecgtest::getBe16(record, 0), record.size());
        // The stored distance to the section counts from its own place at 22, so a start of 355 is
        // stored as 333. It is also written when there is no section, and then points to the end
        // of the record.
        EXPECT_EQ(ecgtest::getBe16(record, 22), start - 22);
        EXPECT_EQ(ecgtest::getBe16(record, 20), ecgtest::expectedChecksum(record));
        // The text's length byte sits directly before the text in Compact (315, text at 316) and
        // likewise in Extended (333, text at 334).
        EXPECT_EQ(record[compact ? 315 : 333], c.textLength);
        // The smallest section is 104 bytes up to the beat table, two end markers of 2 bytes for
        // the empty beat and mark tables, and nine streams of 2 bytes: 126 in total.
        EXPECT_EQ(record.size() - start, c.withSection ? 104 + 9 * 2 + 2 * 2 : 0);
        if (!compact) {
            EXPECT_EQ(ecgtest::getBe16(record, 334 + text.size()), extraLength);
        }
        // Passes the whole output, prefix included, so the library has to find the record behind
        // the prefix by itself.
        EXPECT_EQ(validity(out), 1);
    }
}

// Each field gets a value of its own; the record offsets below are the places
// the catalogues read, written out independently of the field map.
RecordFields distinctFields() {
    RecordFields f{};
    // Twelve characters fill the Compact place completely, while Extended keeps eleven and a zero
    // byte. A shorter id would not show the difference.
    std::strcpy(f.text3001, "ID0123456789");
    // In the record the year comes third, after month and day, as one byte: 2020 is stored as 120
    // at offset 17, and 1999 as 99 at offset 44.
    f.firstDate = {2020, {5, 17, 9, 49}};
    f.secondDate = {1999, {12, 31, 23, 59}};
    // Two different bytes show the byte order. This number is stored low byte first (0x34 at 48,
    // 0x12 at 49), unlike the numbers of block 2, which are stored high byte first.
    f.number3211 = 0x1234;
    for (int i = 0; i < 10; ++i) f.raw3383[i] = static_cast<std::uint8_t>(0xA0 + i);
    std::strcpy(f.text3470, "ANON-0001");
    f.byte3346 = 0x46;
    f.raw3019[0] = 0x19;
    f.raw3839[0] = 0x39;
    f.byte3840 = 0x40;
    f.byte3841 = 0x41;
    f.byte3842 = 0x42;
    f.char3281 = 'M';
    f.code3004 = 2;
    f.byte3306 = 0x06;
    f.raw3005[0] = 0x05;
    f.raw3007[0] = 0x07;
    f.raw3006[0] = 0x36;
    // Three digits without a terminating zero, hence memcpy: strcpy would write a fourth byte past
    // the digits.
    std::memcpy(f.digits3209, "174", 3);
    std::memcpy(f.digits3208, "072", 3);
    f.byte3010 = 0x10;
    f.byte3011 = 0x11;
    // Much shorter than its place of 20 characters, so that the padding with spaces and the zero
    // byte after it can be checked.
    std::strcpy(f.text3002, "AB");
    std::strcpy(f.text3012, "E12");
    std::strcpy(f.text3016, "E16");
    std::strcpy(f.text3017, "E17");
    std::strcpy(f.text3382, "T3382");
    // Consecutive values, so a number that lands one place off is seen at once. The last one is
    // 0x358B, whose low byte is the 0x8B expected at block offset 30.
    for (int i = 0; i < 10; ++i) f.numbers3582[i] = static_cast<std::uint16_t>(0x3582 + i);
    f.number3596 = 0x3596;
    // The last element of the table. Finding it at byte 11 * 4 + 3 = 47 of the table fixes both
    // the row length and the row order; the 8-row table below does the same at 7 * 5 + 4 = 39.
    f.table12[11][3] = 0xC3;
    f.number3605 = 0x3605;
    // Only the second byte is set, so swapped bytes or a place one off would show.
    f.raw3210[1] = 0x32;
    f.table8[7][4] = 0x84;
    return f;
}

TEST(RecordWriter, FieldsLandWhereTheCataloguesReadThem) {
    RecordContents contents{};
    contents.fields = distinctFields();
    struct Place { std::size_t offset; std::uint8_t compact; std::uint8_t extended; };
    contents.layout = RecordLayout::Compact;
    const Bytes compact = write(contents);
    contents.layout = RecordLayout::Extended;
    const Bytes extended = write(contents);
    // Offsets where both layouts put a field at the same place, even if the content differs. From
    // offset 124 on the layouts part, and each has its own list below.
    const Place common[] = {
        {3, 'I', 'I'}, {14, '9', 0},        // Extended keeps 11 characters and a 0 byte
        {24, 'I', 0}, {35, '9', 0},          // Compact stores the id twice
        {15, 5, 5}, {16, 17, 17}, {17, 120, 120}, {18, 9, 9}, {19, 49, 49},
        {42, 12, 12}, {44, 99, 99}, {46, 59, 59},
        {48, 0x34, 0x34}, {49, 0x12, 0x12}, {50, 0xA0, 0xA0}, {59, 0xA9, 0xA9},
        {78, 'A', 'A'}, {119, 0x46, 0x46}, {120, 0x19, 0x19}, {122, 0x39, 0x39},
    };
    for (const Place& p : common) {
        EXPECT_EQ(compact[p.offset], p.compact) << "Compact offset " << p.offset;
        EXPECT_EQ(extended[p.offset], p.extended) << "Extended offset " << p.offset;
    }
    // Block 2 starts at 189 in Compact. Offsets are written as the block start plus the place in
    // the block, so that 189 + 34 + 47 reads as the last byte of the table at 34.
    const std::pair<std::size_t, std::uint8_t> compactPlaces[] = {
        {124, 0x40}, {125, 0x41}, {126, 0x42}, {127, 'M'}, {128, 2}, {129, 0x06}, {130, 0x05}, {132, 0x07},
        {135, 0x36}, {138, '1'}, {141, '0'}, {143, '2'}, {144, 0x10}, {145, 0x11}, {147, 'A'}, {149, ' '},
        {166, ' '}, {167, 0}, {168, 'T'}, {189 + 11, 0x35}, {189 + 12, 0x82}, {189 + 30, 0x8B},
        {189 + 32, 0x35}, {189 + 33, 0x96}, {189 + 34 + 47, 0xC3}, {189 + 82, 0x36}, {189 + 83, 0x05},
        {189 + 84 + 39, 0x84}, {189 + 125, 0x32},
    };
    for (auto [offset, value] : compactPlaces) EXPECT_EQ(compact[offset], value) << "Compact offset " << offset;
    // Here block 2 starts at 249. The ten numbers and the 12-row table keep their places within
    // the block, but the two bytes of 3210 follow the table directly: its second byte is at 83
    // instead of 125.
    const std::pair<std::size_t, std::uint8_t> extendedPlaces[] = {
        {124, 'M'}, {125, 2}, {126, 0x06}, {127, 0x05}, {129, 0x07}, {132, 0x36}, {135, '1'}, {138, '0'},
        {141, 0x10}, {142, 0x11}, {154, 'A'}, {156, ' '}, {174, 0}, {175, 'E'}, {177, '2'}, {186, 'E'},
        {207, 'E'}, {209, '7'}, {228, 'T'}, {249 + 11, 0x35}, {249 + 34 + 47, 0xC3}, {249 + 83, 0x32},
    };
    for (auto [offset, value] : extendedPlaces) EXPECT_EQ(extended[offset], value) << "Extended offset " << offset;
    // Bytes of no field stay 0 (Extended block 1 offsets 65 to 75; block 2 offset 31).
    for (std::size_t offset = 78 + 65; offset < 78 + 76; ++offset) EXPECT_EQ(extended[offset], 0) << offset;
    EXPECT_EQ(compact[189 + 31], 0);
}

// What each read item delivers from a record written with distinctFields():
// the writer and the read catalogues agree on every field of both layouts.
TEST(RecordWriter, ReadCataloguesGiveEveryFieldBack) {
    using ecgtest::bytesOf;
    using ecgtest::lowFirst;
    using ecgtest::operator+;
    // The spaces at both ends separate two items: 3601 counts the stored text with them, 23 + 1 =
    // 24, while 3602 delivers the text trimmed, 19 characters and a zero byte.
    const Bytes text = bytesOf("  PTB-XL sinus rhythm  ");
    const Bytes extra(9, 0xE9);
    RecordContents contents{};
    contents.fields = distinctFields();
    contents.text = {text.data(), static_cast<std::int32_t>(text.size())};
    contents.extra = {extra.data(), 9};
    const Bytes padded3002 = bytesOf("AB") + Bytes(18, ' ');
    Bytes table12(48, 0);
    table12[47] = 0xC3;
    Bytes table8(40, 0);
    table8[39] = 0x84;
    Bytes numbers;
    // The library hands these numbers out low byte first although the record holds them high byte
    // first, so the expected bytes are reversed against the offsets checked above.
    for (int i = 0; i < 10; ++i) numbers = numbers + lowFirst(static_cast<std::uint16_t>(0x3582 + i));

    struct Case { std::uint32_t item; Bytes compact; Bytes extended; };  // empty: not read in that layout
    // Some answers are converted and not copied. The stored byte 2 of 3004 comes back as the
    // character '2' from Compact but as the value 2 from Extended, 3211 comes back as decimal text
    // (0x1234 is 4660), and 3003 joins the digits of 3209 and 3208 into the numbers 174 and 72.
    const Case cases[] = {
        {3001, bytesOf("ID0123456789") + Bytes{0}, bytesOf("ID012345678") + Bytes{0}},
        {3009, lowFirst(2020) + Bytes{5, 17, 9, 49, 0, 0}, lowFirst(2020) + Bytes{5, 17, 9, 49, 0, 0}},
        {3280, lowFirst(1999) + Bytes{12, 31, 23, 59, 0, 0}, lowFirst(1999) + Bytes{12, 31, 23, 59, 0, 0}},
        {3211, bytesOf("4660"), bytesOf("4660")},
        {3383, Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9},
         Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9}},
        {3470, bytesOf("ANON-0001") + Bytes{0}, bytesOf("ANON-0001") + Bytes{0}},
        {3346, lowFirst(0x46), lowFirst(0x46)},
        {3019, Bytes{0x19, 0}, Bytes{0x19, 0}},
        {3839, Bytes{0x39, 0}, Bytes{0x39, 0}},
        {3840, lowFirst(0x40), {}},
        {3841, lowFirst(0x41), {}},
        {3842, Bytes{0x42}, {}},
        {3281, Bytes{'M', 0}, Bytes{'M', 0}},
        {3004, Bytes{'2', 0}, Bytes{2, 0}},
        {3306, Bytes{0x06}, Bytes{0x06}},
        {3005, Bytes{0x05, 0, 0, 0}, Bytes{0x05, 0, 0, 0}},
        {3007, Bytes{0x07, 0, 0}, Bytes{0x07, 0, 0}},
        {3006, Bytes{0x36, 0, 0}, Bytes{0x36, 0, 0}},
        {3209, bytesOf("174"), bytesOf("174")},
        {3208, bytesOf("072"), bytesOf("072")},
        {3003, lowFirst(174) + lowFirst(72) + Bytes{0}, lowFirst(174) + lowFirst(72) + Bytes{0}},
        {3010, Bytes{0x10}, Bytes{0x10}},
        {3011, Bytes{0x11}, Bytes{0x11}},
        {3002, padded3002 + Bytes{0}, padded3002 + Bytes{0}},
        {3012, {}, bytesOf("E12") + Bytes{0}},
        {3016, {}, bytesOf("E16") + Bytes{0}},
        {3017, {}, bytesOf("E17") + Bytes{0}},
        {3382, bytesOf("T3382") + Bytes{0}, bytesOf("T3382") + Bytes{0}},
        {3596, lowFirst(0x3596), lowFirst(0x3596)},
        {3605, lowFirst(0x3605), {}},
        {3607, table12, table12},
        {3608, table8, {}},
        {3210, Bytes{0, 0x32}, Bytes{0, 0x32}},
        {3601, lowFirst(static_cast<std::uint16_t>(text.size() + 1)), lowFirst(static_cast<std::uint16_t>(text.size() + 1))},
        {3602, bytesOf("PTB-XL sinus rhythm") + Bytes{0}, bytesOf("PTB-XL sinus rhythm") + Bytes{0}},
    };
    for (RecordLayout layout : {RecordLayout::Compact, RecordLayout::Extended}) {
        contents.layout = layout;
        const Bytes record = write(contents);
        const bool compact = layout == RecordLayout::Compact;
        for (const Case& c : cases) {
            const Bytes& expected = compact ? c.compact : c.extended;
            if (expected.empty()) continue;
            const ecgtest::ReadOutcome outcome = ecgtest::readItem(record, c.item, 64);
            EXPECT_GT(outcome.answer, 0) << "item " << c.item << (compact ? " Compact" : " Extended");
            // Compares the leading bytes with the expected ones; the answer above is just required
            // to be positive. The section items further down have their exact length checked.
            EXPECT_EQ(Bytes(outcome.buffer.begin(), outcome.buffer.begin() + static_cast<long>(expected.size())),
                      expected)
                << "item " << c.item << (compact ? " Compact" : " Extended");
        }
        // The ten numbers of block 2, one item each.
        for (int k = 0; k < 10; ++k) {
            const ecgtest::ReadOutcome outcome = ecgtest::readItem(record, 3582 + static_cast<std::uint32_t>(k), 2);
            EXPECT_EQ(Bytes(outcome.buffer.begin(), outcome.buffer.begin() + 2),
                      Bytes(numbers.begin() + 2 * k, numbers.begin() + 2 * k + 2));
        }
    }
}

// The waveform-section items read what the section writer put where.
TEST(RecordWriter, SectionItemsReadTheGroupsAndTables) {
    using ecgtest::lowFirst;
    using ecgtest::operator+;
    Streams streams;
    auto section = std::make_unique<WaveSection>();
    useEmptyStreams(*section, streams);
    section->spanBefore = 250;
    section->spanAfter = 350;
    // After the tag come six different values, so each item shows which one it reads: 140 is the
    // second and 420 the sixth.
    section->group0 = {{0, 0}, 200, 140, 190, 230, 270, 420};
    section->longGroupCount = 2;
    section->longGroups[0].head = {{'L', '1'}, 150, 10, 17, 30, 40, 90};
    // The value 20000 is chosen because the item multiplies by 4: 80000 does not fit 16 bits, and
    // 80000 - 65536 = 14464 is delivered.
    section->longGroups[1].head = {{'L', '2'}, 20000, 0, 0, 0, 0, 0};
    section->hasGroup5 = true;
    section->group5 = {{'G', '5'}, 5, 100, 110, 120, 125, 300};
    // The type byte holds the kind in its low bits and the phase from bit 3 up. Item 3718 drops
    // the phase but keeps bit 7, so 0x10, 0x01 and 0x98 become 0x00, 0x01 and 0x80.
    section->beatCount = 3;
    section->beats[0] = {125, 0x10};  // kind 0, phase 2
    section->beats[1] = {330, 0x01};  // kind 1
    section->beats[2] = {530, 0x98};  // kind 0, phase 3, bit 7 set
    section->markCount = 2;
    section->marks[0] = {77, 0x05};
    section->marks[1] = {1999, 0x42};

    struct Case { std::uint32_t item; std::int32_t index; Bytes expected; };
    // Item 3719 gives the first beat's place, then the distances between beats. The first is 4 *
    // 125 = 500 without the 2 for its phase, yet the next distance starts from 502: 1320 - 502 =
    // 818. The third beat counts as 2122, giving 2122 - 1320 = 802. Index 5 means group 5, and
    // indexes 1 and 2 the long groups.
    const Case cases[] = {
        {3723, 0, lowFirst(250)},
        {3724, 0, lowFirst(350)},
        {3725, 0, lowFirst(140)},
        {3729, 0, lowFirst(420)},
        {3712, 0, lowFirst(800)},
        {3712, 1, lowFirst(600)},
        {3712, 2, lowFirst(14464)},  // 80000 kept to 16 bits
        {3712, 5, lowFirst(20)},
        {3713, 0, lowFirst(100)},    // 2 x (190 - 140)
        {3716, 0, lowFirst(380)},    // 2 x (420 - 230)
        {3713, 1, lowFirst(14)},
        {3717, 0, lowFirst(3)},
        {3718, 0, lowFirst(0x00) + lowFirst(0x01) + lowFirst(0x80)},
        {3719, 0, lowFirst(500) + lowFirst(4 * 330 - (4 * 125 + 2)) + lowFirst((4 * 530 + 2) - 4 * 330)},
        {4077, 0, lowFirst(2)},
        {4078, 1, lowFirst(1999)},
        {4079, 1, Bytes{0x42}},
    };
    for (RecordLayout layout : {RecordLayout::Compact, RecordLayout::Extended}) {
        RecordContents contents{};
        contents.layout = layout;
        contents.section = section.get();
        const Bytes record = write(contents);
        for (const Case& c : cases) {
            ecgtest::HostRecord host(record);
            // Filled with 0xCC so that an expected zero byte has to be written by the library and
            // cannot be left over from the buffer.
            Bytes buffer(16, 0xCC);
            const std::int32_t answer =
                ecgtest::releaseLibrary().getData(host.ctx(), c.item, c.index, buffer.data(), 16);
            EXPECT_EQ(answer, static_cast<std::int32_t>(c.expected.size())) << c.item << " index " << c.index;
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.expected.size())), c.expected)
                << c.item << " index " << c.index;
        }
        ecgtest::HostRecord host(record);
        Bytes buffer(16);
        EXPECT_EQ(ecgtest::releaseLibrary().getData(host.ctx(), 3712, 3, buffer.data(), 16), 0);  // no group 3
        std::vector<std::uint8_t> block(ECGPLUG_WAVEBLOCK_SIZE);
        // The same block is registered with the host and passed as the output buffer, and this has
        // to happen before the decode call.
        host.setWaveBlock(block.data());
        EXPECT_EQ(ecgtest::releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, block.data(),
                                                    ECGPLUG_WAVEBLOCK_SIZE),
                  ECGPLUG_WAVEBLOCK_SIZE);
    }
}

// The accepted years are the hundred from 1981 to 2080. Up to 2027 the stored value is the year
// less 1900, from 2028 it is the year less 2000; no two years share a value, because 28 to 80 are
// not used for the 1900s.
TEST(RecordWriter, YearsStoreWhatTheReadWindowGivesBack) {
    EXPECT_EQ(storedYear(1981), 81);
    EXPECT_EQ(storedYear(2011), 111);
    EXPECT_EQ(storedYear(2027), 127);
    EXPECT_EQ(storedYear(2028), 28);
    EXPECT_EQ(storedYear(2080), 80);
    EXPECT_EQ(storedYear(1980), -1);
    EXPECT_EQ(storedYear(2081), -1);
    RecordContents contents{};
    contents.layout = RecordLayout::Compact;
    contents.fields.secondDate = {1970, {1, 1, 0, 0}};
    EXPECT_EQ(writeRecord(contents, nullptr, 0).error, WriterError::None);  // only the size is asked
    // An empty Compact record takes 316 bytes, so 400 are enough and the error can come from the
    // date alone. The date is checked when the record is filled, not when its size is asked.
    Bytes out(400);
    EXPECT_EQ(writeRecord(contents, out.data(), 400).error, WriterError::DateOutOfRange);
}

TEST(RecordWriter, RefusesWhatNoRecordCanHold) {
    Streams streams;
    auto base = std::make_unique<WaveSection>();
    useEmptyStreams(*base, streams);
    // The first two bytes announce a length of 5, but the stream is passed as 4 bytes long.
    const std::uint8_t badLength[4] = {0, 5, 0, 0};
    std::vector<std::uint8_t> longReference(12001, 0);
    // The announced length is made to agree, high byte first: 46 * 256 + 225 = 12001. Otherwise
    // the case would end in BadStream before it showed the length limit.
    longReference[0] = 12001 >> 8;
    longReference[1] = 12001 & 0xFF;

    // The change is a plain function pointer, so the lambdas cannot capture; stream bytes reach
    // them through arg.
    struct Case { const char* name; void (*change)(WaveSection&, const void*); const void* arg; WriterError error; };
    const Case cases[] = {
        {"five long groups", [](WaveSection& s, const void*) { s.longGroupCount = 5; }, nullptr,
         WriterError::TooManyGroups},
        {"long group tag FFFF",
         [](WaveSection& s, const void*) {
             s.longGroupCount = 1;
             // A group tag of FFFF would read as the marker that ends the chain of long groups.
             s.longGroups[0].head.tag[0] = s.longGroups[0].head.tag[1] = 0xFF;
         },
         nullptr, WriterError::ReservedMarker},
        {"group 5 tag FFFF",
         [](WaveSection& s, const void*) {
             s.hasGroup5 = true;
             s.group5.tag[0] = s.group5.tag[1] = 0xFF;
         },
         nullptr, WriterError::ReservedMarker},
        {"256 beats", [](WaveSection& s, const void*) { s.beatCount = 256; }, nullptr, WriterError::TooManyEntries},
        {"512 marks", [](WaveSection& s, const void*) { s.markCount = 512; }, nullptr, WriterError::TooManyEntries},
        {"mark at FFFF",
         [](WaveSection& s, const void*) {
             s.markCount = 1;
             // The mark table ends at a position of FFFF, so a mark there would cut the table
             // short.
             s.marks[0].position = 0xFFFF;
         },
         nullptr, WriterError::ReservedMarker},
        {"beats out of order",
         [](WaveSection& s, const void*) {
             s.beatCount = 2;
             s.beats[0].position = 300;
             // Equal positions are refused too: each beat must lie after the one before it.
             s.beats[1].position = 300;
         },
         nullptr, WriterError::BeatsOutOfOrder},
        {"beat past the rhythm",
         [](WaveSection& s, const void*) {
             s.beatCount = 1;
             // The first position that is refused; 2499 is accepted in the group chain test below.
             s.beats[0].position = 2500;
         },
         nullptr, WriterError::BeatsOutOfOrder},
        {"streamLength disagrees",
         [](WaveSection& s, const void* bytes) { s.leadStreams[3] = {static_cast<const std::uint8_t*>(bytes), 4}; },
         badLength, WriterError::BadStream},
        {"missing stream", [](WaveSection& s, const void*) { s.referenceStream = {nullptr, 0}; }, nullptr,
         WriterError::BadStream},
        {"reference stream of 12001 bytes",
         [](WaveSection& s, const void* bytes) {
             s.referenceStream = {static_cast<const std::uint8_t*>(bytes), 12001};
         },
         longReference.data(), WriterError::StreamTooLong},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy of the valid section, so one change is the sole cause of
        // its error and does not reach the next case.
        auto section = std::make_unique<WaveSection>(*base);
        c.change(*section, c.arg);
        RecordContents contents{};
        contents.layout = RecordLayout::Extended;
        contents.section = section.get();
        // These errors are already reported when just the size is asked, before a caller allocates
        // anything.
        EXPECT_EQ(writeRecord(contents, nullptr, 0).error, c.error) << c.name;
    }

    // One character more than the single length byte can hold.
    const Bytes text(256, 'x');
    RecordContents contents{};
    contents.layout = RecordLayout::Compact;
    contents.text = {text.data(), 256};
    EXPECT_EQ(writeRecord(contents, nullptr, 0).error, WriterError::TextTooLong);
    // Each fault is taken back before the next one is set, so the checks do not depend on which
    // error the writer looks for first.
    contents.text = {nullptr, 0};
    contents.layout = RecordLayout::Neither;
    EXPECT_EQ(writeRecord(contents, nullptr, 0).error, WriterError::BadLayout);
    // 336 + 65300 = 65636 bytes, more than the 65535 that the two-byte record length at offset 0
    // can state.
    const Bytes extra(65300, 0);
    contents.layout = RecordLayout::Extended;
    contents.extra = {extra.data(), 65300};
    EXPECT_EQ(writeRecord(contents, nullptr, 0).error, WriterError::RecordTooLong);
    contents.extra = {nullptr, 0};
    // One byte short of an empty Extended record. The writer still reports the 336 bytes needed,
    // so a caller can retry, and leaves the first byte of the buffer as it was.
    Bytes out(335, 0x77);
    const WriteResult small = writeRecord(contents, out.data(), 335);
    EXPECT_EQ(small.error, WriterError::BufferTooSmall);
    EXPECT_EQ(small.length, 336);
    EXPECT_EQ(out[0], 0x77);
}

TEST(WaveSectionWriter, GroupChainAndTablesWhereTheLocatorsLook) {
    Streams streams;
    struct Case { std::int32_t longGroups; bool group5; std::int32_t beatTable; };
    // The beat table starts at 104 with no optional groups. Each long group adds 86 bytes and
    // group 5 adds 14: two long groups and group 5 give 104 + 172 + 14 = 290.
    const Case cases[] = {{0, false, 104}, {0, true, 118}, {2, true, 290}, {4, false, 448}, {4, true, 462}};
    for (const Case& c : cases) {
        auto section = std::make_unique<WaveSection>();
        useEmptyStreams(*section, streams);
        section->spanBefore = 0x0102;
        section->spanAfter = 0x0304;
        section->group0 = {{0xFF, 0xFF}, 1, 2, 3, 4, 5, 6};  // group 0's tag is never tested
        section->longGroupCount = c.longGroups;
        for (int k = 0; k < c.longGroups; ++k) {
            section->longGroups[k].head = {{'L', static_cast<std::uint8_t>('1' + k)}, 10, 11, 12, 13, 14, 15};
            // The last two bytes of a long group, at 84 of 86, so a group of the wrong length
            // would move or lose them.
            section->longGroups[k].leadArrayC[11] = 0xBEEF;
        }
        section->hasGroup5 = c.group5;
        section->group5 = {{'G', '5'}, 50, 51, 52, 53, 54, 55};
        section->beatCount = 2;
        section->beats[0] = {100, 0x10};
        section->beats[1] = {2499, 0x01};
        section->markCount = 1;
        section->marks[0] = {0x0A0B, 0x0C};
        std::vector<std::uint8_t> out(static_cast<std::size_t>(writeWaveSection(*section, nullptr, 0).length));
        // ASSERT, because the offsets below are meaningless if nothing was written.
        ASSERT_EQ(writeWaveSection(*section, out.data(), static_cast<std::int32_t>(out.size())).error,
                  WriterError::None);
        SCOPED_TRACE(testing::Message() << c.longGroups << " long groups, group 5 " << c.group5);
        EXPECT_EQ(ecgtest::getBe16(out, 82), 0x0102);
        EXPECT_EQ(ecgtest::getBe16(out, 84), 0x0304);
        EXPECT_EQ(ecgtest::getBe16(out, 86 + 2), 1);
        EXPECT_EQ(ecgtest::getBe16(out, 86 + 12), 6);
        for (int k = 0; k < c.longGroups; ++k) {
            EXPECT_EQ(out[100 + 86 * static_cast<std::size_t>(k) + 1], '1' + k);
            EXPECT_EQ(ecgtest::getBe16(out, 100 + 86 * static_cast<std::size_t>(k) + 84), 0xBEEF);
        }
        // The marker that ends the long groups is present even when there are none. Group 5, if
        // any, follows it, with its first value behind the two tag bytes.
        const std::size_t e = 100 + 86 * static_cast<std::size_t>(c.longGroups);
        EXPECT_EQ(ecgtest::getBe16(out, e), 0xFFFF);
        if (c.group5) {
            EXPECT_EQ(ecgtest::getBe16(out, e + 2 + 2), 50);
        }
        // A second marker stands directly before the beat table, with or without group 5. With
        // neither kind of group the two markers are adjacent, at 100 and 102.
        EXPECT_EQ(ecgtest::getBe16(out, static_cast<std::size_t>(c.beatTable) - 2), 0xFFFF);
        const std::size_t t = static_cast<std::size_t>(c.beatTable);
        // A beat or mark entry takes three bytes, a position high byte first and a type. Two beats
        // end at t + 6 with a marker, one mark ends at t + 11 with another, and the streams begin
        // at t + 13.
        EXPECT_EQ(ecgtest::getBe16(out, t), 100);
        EXPECT_EQ(out[t + 2], 0x10);
        EXPECT_EQ(ecgtest::getBe16(out, t + 3), 2499);
        EXPECT_EQ(ecgtest::getBe16(out, t + 6), 0xFFFF);
        EXPECT_EQ(ecgtest::getBe16(out, t + 8), 0x0A0B);
        EXPECT_EQ(out[t + 10], 0x0C);
        EXPECT_EQ(ecgtest::getBe16(out, t + 11), 0xFFFF);
        EXPECT_EQ(ecgtest::getBe16(out, t + 13), 2);  // the reference stream's streamLength
        EXPECT_EQ(out.size(), t + 13 + 18);
        // The offsets computed without writing must match the bytes written.
        EXPECT_EQ(sectionOffsets(*section).referenceStream, static_cast<std::int32_t>(t + 13));
    }
}

}  // namespace
}  // namespace ecgplug::writer
