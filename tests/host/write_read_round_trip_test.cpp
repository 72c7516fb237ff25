// What a write item stores, the read item of the same code gives back: for every
// item that has both forms, in both layouts, through the two exports.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "read_items.h"
#include "support/host_record.h"
#include "support/library.h"
#include "support/written_record.h"

namespace ecgtest {
namespace {

// The variable text is the five characters " var ", with a space at each end, and only the
// Extended layout gets three extra bytes. The length test relies on the five: it writes the length
// 5 back and expects no change of layout.
Bytes roundTripRecord(Shape shape) {
    const Bytes extra = shape == Shape::Extended ? Bytes{1, 2, 3} : Bytes{};
    return writtenRecord(shape, Bytes{' ', 'v', 'a', 'r', ' '}, extra);
}

// The export gets a writable copy, so the caller's value stays as it was and can serve as the
// expected result afterwards. The export's own answer is handed back, which in these tests is
// mostly the number of bytes taken.
std::int32_t put(HostRecord& host, std::uint32_t item, const Bytes& value) {
    Bytes copy = value;
    return releaseLibrary().setData(host.ctx(), item, 0, copy.data(), static_cast<std::int32_t>(copy.size()));
}

// The answer is what the export returned, while bytes is the whole buffer as the call left it. The
// two are kept apart because an answer can be smaller than the part of the buffer that was
// written, as item 3004 shows.
struct Read {
    std::int32_t answer;
    Bytes bytes;
};

// Reads into a buffer of `size` bytes that starts out filled with 0xCC.
Read get(HostRecord& host, std::uint32_t item, std::size_t size) {
    // The filler makes a byte that the read left alone visible: wherever a test expects a 0 behind
    // the value, a 0xCC there fails it.
    Bytes buffer(size, 0xCC);
    const std::int32_t answer =
        releaseLibrary().getData(host.ctx(), item, 0, buffer.data(), static_cast<std::int32_t>(size));
    return {answer, buffer};
}

// The low byte comes first, so 258, which is 0x0102, becomes 02 01.
Bytes host16(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

TEST(RoundTrip, RawBytesAndCharactersComeBackAsStored) {
    // item, bytes written; the read gives them back, some with 0 bytes behind.
    struct Case { std::uint32_t item; Bytes written; Bytes read; };
    // The length of the third column is also the buffer size offered to the read. Item 3005 takes
    // two bytes and gives four, item 3281 takes one and gives two. The zero inside the value of
    // 3006 shows that the bytes are copied by count and not as a text that ends at the first zero.
    const Case cases[] = {
        {3005, {0x00, 0xF1}, {0x00, 0xF1, 0, 0}},
        {3006, {'a', 0, 'c'}, {'a', 0, 'c'}},
        {3007, {0xFF, 0x80, 0x01}, {0xFF, 0x80, 0x01}},
        {3010, {0x9A}, {0x9A}},
        {3011, {0x00}, {0x00}},
        {3208, {'4', '5', '6'}, {'4', '5', '6'}},
        {3209, {'1', '2', '3'}, {'1', '2', '3'}},
        {3281, {'F'}, {'F', 0}},
        {3306, {0x7E}, {0x7E}},
    };
    for (Shape shape : kLayouts) {
        for (const Case& c : cases) {
            // A new record for each case keeps the bytes one item stored from being seen by the
            // next.
            HostRecord host(roundTripRecord(shape));
            EXPECT_EQ(put(host, c.item, c.written), static_cast<std::int32_t>(c.written.size()));
            const Read r = get(host, c.item, c.read.size());
            EXPECT_EQ(r.answer, static_cast<std::int32_t>(c.read.size())) << nameOf(shape) << " " << c.item;
            EXPECT_EQ(r.bytes, c.read) << nameOf(shape) << " " << c.item;
        }
    }
}

TEST(RoundTrip, NumbersComeBackInHostOrder) {
    for (Shape shape : kLayouts) {
        for (std::uint32_t item = 3582; item <= 3591; ++item) {
            // The two bytes of 258 differ, so a swapped order would read as 513. 0x8001 and 0xFFFF
            // have the top bit set and would show a sign or a range limit applied on the way.
            for (std::uint16_t value : {std::uint16_t{0}, std::uint16_t{258}, std::uint16_t{0x8001},
                                        std::uint16_t{0xFFFF}}) {
                HostRecord host(roundTripRecord(shape));
                EXPECT_EQ(put(host, item, host16(value)), 2);
                EXPECT_EQ(get(host, item, 2).bytes, host16(value)) << nameOf(shape) << " " << item;
            }
        }
        // Low-byte items give the stored byte back as a 16-bit number.
        for (std::uint32_t item : {3346u, 3840u, 3841u}) {
            // Items 3840 and 3841 are tried in Compact only, item 3346 in both layouts.
            if (shape == Shape::Extended && item != 3346) continue;
            HostRecord host(roundTripRecord(shape));
            // The high byte 0x12 is dropped without a sign in the answer: the write still reports
            // 2 bytes, and the read gives AB 00.
            EXPECT_EQ(put(host, item, host16(0x12AB)), 2);
            const Read r = get(host, item, 2);
            EXPECT_EQ(r.answer, 2);
            EXPECT_EQ(r.bytes, host16(0x00AB)) << nameOf(shape) << " " << item;
        }
    }
}

TEST(RoundTrip, TextsComeBackUpToTheirField) {
    // The field size counts the closing zero, so a field of 11 holds ten characters. Items without
    // the compact mark are tried in Extended only.
    struct Case { std::uint32_t item; int fieldSize; bool compact; };
    const Case cases[] = {
        {3012, 11, false}, {3016, 21, false}, {3017, 21, false},
        {3382, 21, true},  {4090, 21, true},  {3470, 41, true},
    };
    // Sixty characters are more than the longest field here, 41, can hold, so this text is cut for
    // each item.
    const std::string longText(60, 'K');
    for (Shape shape : kLayouts) {
        for (const Case& c : cases) {
            if (shape == Shape::Compact && !c.compact) continue;
            for (const std::string& text : {std::string("Mixed text 1"), std::string(), longText}) {
                HostRecord host(roundTripRecord(shape));
                put(host, c.item, bytesOf(text + '\0'));
                // The buffer is larger than every field in the table. The answer is then the field
                // size whatever the text, even for the empty one.
                const Read r = get(host, c.item, 100);
                // For item 3012 the twelve characters of "Mixed text 1" are cut to ten, "Mixed
                // text", while the fields of 21 and 41 keep them whole.
                const std::string kept = text.substr(0, static_cast<std::size_t>(c.fieldSize - 1));
                EXPECT_EQ(r.answer, c.fieldSize);
                // Building the string stops at the first zero, so what lies between the end of the
                // text and the end of the field is not compared.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data())), kept)
                    << nameOf(shape) << " " << c.item;
            }
        }
    }
}

TEST(RoundTrip, Item3001KeepsTwelveCharactersInCompactElevenInExtended) {
    HostRecord compact(roundTripRecord(Shape::Compact));
    EXPECT_EQ(put(compact, 3001, bytesOf("ABCDEFGHIJKLMNO")), 12);
    Read r = get(compact, 3001, 13);
    EXPECT_EQ(r.answer, 13);
    EXPECT_EQ(r.bytes, bytesOf(std::string("ABCDEFGHIJKL") + '\0'));

    HostRecord extended(roundTripRecord(Shape::Extended));
    // The write reports 12 characters here as well, although the read below gives back only eleven
    // and a zero. The answer of the write therefore does not tell how much a later read returns.
    EXPECT_EQ(put(extended, 3001, bytesOf("ABCDEFGHIJKLMNO")), 12);
    r = get(extended, 3001, 12);
    EXPECT_EQ(r.answer, 12);
    EXPECT_EQ(r.bytes, bytesOf(std::string("ABCDEFGHIJK") + '\0'));
}

TEST(RoundTrip, Item3002ComesBackPaddedWithSpaces) {
    for (Shape shape : kLayouts) {
        HostRecord host(roundTripRecord(shape));
        EXPECT_EQ(put(host, 3002, bytesOf(std::string("PATIENT") + '\0')), 8);
        const Read r = get(host, 3002, 21);
        EXPECT_EQ(r.answer, 21);
        // Seven letters, thirteen spaces and the closing zero make the 21 bytes. The zero written
        // behind the name does not come back in its place.
        EXPECT_EQ(r.bytes, bytesOf("PATIENT" + std::string(13, ' ') + '\0')) << nameOf(shape);
    }
}

TEST(RoundTrip, Item3003KeepsNumbersOfThreeDigits) {
    // The written side is signed and the read side is compared as raw 16 bits. For -123 the three
    // characters are "-12", and -12 is 0xFFF4, the same as for -12 itself.
    struct Case { std::int16_t written; std::uint16_t read; };
    // Three characters hold 0 to 999; a longer number keeps its first three digits
    // and a negative one reads back as what its characters spell.
    const Case cases[] = {{0, 0},      {7, 7},  {45, 45},        {999, 999},
                          {1234, 123}, {-5, 0}, {-12, 0xFFF4}, {-123, 0xFFF4}};
    for (Shape shape : kLayouts) {
        for (const Case& c : cases) {
            HostRecord host(roundTripRecord(shape));
            // The second number stays 321 in every case, so a first number too long for its three
            // characters would show if it ran into its neighbour.
            const std::int16_t numbers[2] = {c.written, 321};
            Bytes value(4);
            std::memcpy(value.data(), numbers, 4);
            EXPECT_EQ(put(host, 3003, value), 5);
            const Read r = get(host, 3003, 5);
            EXPECT_EQ(r.answer, 5);
            Bytes expected = host16(c.read);
            const Bytes second = host16(321);
            expected.insert(expected.end(), second.begin(), second.end());
            // Two 16-bit numbers take four bytes, and the fifth byte of the answer is a closing
            // zero.
            expected.push_back(0);
            EXPECT_EQ(r.bytes, expected) << nameOf(shape) << " " << c.written;
        }
    }
}

TEST(RoundTrip, Item3004CompactGivesTheCharacterExtendedTheNumber) {
    // Any character but '1' and '2' is represented by 'M', which reads as a space in Compact and
    // as the number 0 in Extended.
    struct Case { Shape shape; std::uint8_t written; std::uint8_t read; };
    const Case cases[] = {
        {Shape::Compact, '1', '1'},  {Shape::Compact, '2', '2'}, {Shape::Compact, 'M', ' '},
        {Shape::Extended, '1', 1},   {Shape::Extended, '2', 2},  {Shape::Extended, 'M', 0},
    };
    for (const Case& c : cases) {
        HostRecord host(roundTripRecord(c.shape));
        EXPECT_EQ(put(host, 3004, {c.written}), 1);
        // The buffer has one byte more than the answer counts. The read must set that second byte
        // to 0 too, or the 0xCC filler would remain.
        const Read r = get(host, 3004, 2);
        EXPECT_EQ(r.answer, 1);
        EXPECT_EQ(r.bytes, (Bytes{c.read, 0})) << nameOf(c.shape) << " " << int{c.written};
    }
}

// The eight bytes are the year, low byte first, four bytes counting up from fill, and two bytes of
// 0xEE. For 2027 and 0x11 that is EB 07 11 12 13 14 EE EE. The counting bytes differ from each
// other, so two that changed places are noticed.
Bytes dateForm(std::uint16_t year, std::uint8_t fill) {
    Bytes form = host16(year);
    for (std::uint8_t i = 0; i < 4; ++i) form.push_back(static_cast<std::uint8_t>(fill + i));
    form.push_back(0xEE);
    form.push_back(0xEE);
    return form;
}

TEST(RoundTrip, DatesFrom1981To2027SurviveBothDateGroups) {
    for (Shape shape : kLayouts) {
        for (std::uint32_t item : {3009u, 3280u, 3852u, 4089u}) {
            for (std::uint16_t year = 1981; year <= 2027; ++year) {
                HostRecord host(roundTripRecord(shape));
                EXPECT_EQ(put(host, item, dateForm(year, 0x11)), 8);
                const Read r = get(host, item, 8);
                EXPECT_EQ(r.answer, 8);
                Bytes expected = dateForm(year, 0x11);
                // The last two bytes went in as 0xEE and must come back as 0, so the read does not
                // echo them.
                expected[6] = 0;
                expected[7] = 0;
                EXPECT_EQ(r.bytes, expected) << nameOf(shape) << " " << item << " " << year;
            }
        }
        // Outside the window the two-digit year lands in the other century.
        struct Outside { std::uint16_t written; std::uint16_t read; };
        // 1980 and 1899 keep their last two digits and change the century, but 2028 does not: it
        // comes back as 1872.
        for (const Outside& o : {Outside{1980, 2080}, Outside{2028, 1872}, Outside{1899, 1999}}) {
            HostRecord host(roundTripRecord(shape));
            put(host, 3009, dateForm(o.written, 1));
            const Read r = get(host, 3009, 8);
            EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.begin() + 2), host16(o.read)) << o.written;
        }
        // A second date written as 1900 reads as 1900 only when its other bytes are 0.
        HostRecord host(roundTripRecord(shape));
        Bytes zeros = host16(1900);
        zeros.insert(zeros.end(), 6, 0);
        // Both second-date writes go to the same record, so the later one also has to replace the
        // 1900 stored here.
        put(host, 3280, zeros);
        EXPECT_EQ(get(host, 3280, 8).bytes, zeros);
        put(host, 3280, dateForm(1900, 1));
        const Read r = get(host, 3280, 8);
        EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.begin() + 2), host16(2000));
    }
}

TEST(RoundTrip, Block2TablesComeBackInTheirOrder) {
    for (Shape shape : kLayouts) {
        struct Case { std::uint32_t item; std::size_t size; };
        for (const Case& c : {Case{3598, 36}, Case{3603, 12}, Case{3600, 16}, Case{3604, 8}}) {
            HostRecord host(roundTripRecord(shape));
            Bytes value(c.size);
            // The largest table ends at 0xA0 + 35 = 0xC3, so no value wraps or repeats, and an
            // entry in the wrong place cannot go unnoticed.
            for (std::size_t i = 0; i < c.size; ++i) value[i] = static_cast<std::uint8_t>(0xA0 + i);
            // Items 3600 and 3604 exist in Compact only. In Extended their write answers 0, yet
            // the read still answers the full size.
            const bool present = shape == Shape::Compact || c.item == 3598 || c.item == 3603;
            EXPECT_EQ(put(host, c.item, value), present ? static_cast<std::int32_t>(c.size) : 0);
            const Read r = get(host, c.item, c.size);
            EXPECT_EQ(r.answer, static_cast<std::int32_t>(c.size));
            // An Extended record lacks the 8-entry table: it reads as zeros.
            EXPECT_EQ(r.bytes, present ? value : Bytes(c.size, 0)) << nameOf(shape) << " " << c.item;
        }
    }
}

TEST(RoundTrip, TextLengthAndVariableText) {
    for (Shape shape : kLayouts) {
        // One record serves all steps below, and their order matters: the length is set while the
        // field still has five characters, and the rewrite then changes it.
        HostRecord host(roundTripRecord(shape));
        // Writing the length the field has keeps the layout; the read adds one.
        EXPECT_EQ(put(host, 3601, host16(5)), 2);
        EXPECT_EQ(get(host, 3601, 2).bytes, host16(6));
        // The rewrite widens the field to 255; the read trims the spaces again.
        EXPECT_EQ(put(host, 3602, bytesOf("  NOTE ")), 0);
        EXPECT_EQ(get(host, 3601, 2).bytes, host16(256));
        Read r = get(host, 3602, 300);
        EXPECT_EQ(r.answer, 256);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data())), "NOTE") << nameOf(shape);
        r = get(host, 3602, 4);
        // Three characters fit before the closing zero, and "N" is what trimming leaves of "  N",
        // the start of the text as it was written.
        EXPECT_EQ(r.answer, 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data())), "N") << nameOf(shape);
    }
}

// Every read item but the two of the variable text field answers the same before
// and after the rewrite moved everything behind that field.
TEST(RoundTrip, RewriteLeavesEveryOtherReadItemAsItWas) {
    struct Case { Shape shape; std::size_t textLength; Bytes extra; };
    // The lengths set how far the rewrite moves the rest. As the field becomes 255 wide, a text of
    // 40 moves it by 215 bytes, an empty one by 255 and one of 255 not at all.
    const Case cases[] = {
        {Shape::Compact, 0, {}}, {Shape::Compact, 40, {}}, {Shape::Compact, 255, {}},
        {Shape::Extended, 10, {7, 7, 7}}, {Shape::Extended, 0, {}}, {Shape::Extended, 255, {1}},
    };
    // The step of 13 shares no factor with 256, so 256 bytes in a row all differ and a read from a
    // shifted place gives other bytes.
    Bytes section(400);
    for (std::size_t i = 0; i < section.size(); ++i) section[i] = static_cast<std::uint8_t>(i * 13);
    // The host is handed a bare pointer to this block, so the block is declared outside the loop
    // and outlives each host.
    std::vector<std::uint8_t> waveBlock(ECGPLUG_WAVEBLOCK_SIZE, 0);
    for (const Case& c : cases) {
        HostRecord host(buildRecord({c.shape, Bytes(c.textLength, 'p'), c.extra, section}));
        host.setWaveBlock(waveBlock.data());
        // The host is captured by reference, so the second call reads the rewritten record, while
        // the first list holds its own copies of the bytes.
        const auto readAll = [&host]() {
            std::vector<std::pair<std::uint32_t, Read>> reads;
            // The whole range is asked, including numbers that no item answers. Those must stay
            // unanswered after the rewrite, with the filler untouched.
            for (std::uint32_t item = 3000; item <= 4100; ++item) {
                if (item == 3601 || item == 3602 || item == ECGPLUG_ITEM_DECODE) continue;
                reads.emplace_back(item, get(host, item, 600));
            }
            return reads;
        };
        const auto before = readAll();
        EXPECT_EQ(put(host, 3602, bytesOf("rewritten")), 0);
        const auto after = readAll();
        ASSERT_EQ(before.size(), after.size());
        int answered = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const std::uint32_t item = before[i].first;
            EXPECT_EQ(after[i].second.answer, before[i].second.answer) << nameOf(c.shape) << " item " << item;
            EXPECT_EQ(after[i].second.bytes, before[i].second.bytes) << nameOf(c.shape) << " item " << item;
            // Two lists of reads that all failed would also be equal. The count makes sure that
            // real answers were compared.
            if (before[i].second.answer != 0) ++answered;
        }
        // At least the items of blocks 0 to 2 (56 in Compact, 54 in Extended).
        EXPECT_GE(answered, 54) << nameOf(c.shape);
    }
}

}  // namespace
}  // namespace ecgtest
