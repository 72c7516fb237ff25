// The write catalogues through efSetData: every value form in both layouts, size
// queries, short buffers and records of neither layout. Expected offsets are the
// record offsets of the field listing, typed here independently of the library's
// field map, and every check compares the whole record.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "read_items.h"
#include "support/host_record.h"
#include "support/library.h"

namespace ecgtest {
namespace {

// Builds the same bytes on each call with the same shape, so a test can call it again for the
// expected record instead of keeping a copy. Only Extended gets extra bytes; the section is 64
// bytes of 0x5A.
Bytes sampleRecord(Shape shape) {
    const Bytes extra = shape == Shape::Extended ? Bytes{1, 2, 3, 4} : Bytes{};
    return buildRecord({shape, Bytes{'v', 'a', 'r'}, extra, Bytes(64, 0x5A)});
}

// The answer of one setData call and a copy of the whole record after it, so a stray store
// anywhere in the record shows up too.
struct Written {
    std::int32_t answer;
    Bytes record;
};

// Each call works on a freshly built record, so no write sees the result of an earlier one and the
// order of calls within a test does not matter. Besides the record it expects the host's other
// bytes to be intact.
Written writeItem(Shape shape, std::uint32_t item, const void* buffer, std::int32_t bufferSize) {
    HostRecord host(sampleRecord(shape));
    const std::int32_t answer =
        releaseLibrary().setData(host.ctx(), item, 0, const_cast<void*>(buffer), bufferSize);
    EXPECT_TRUE(host.hostBytesIntact());
    return {answer, host.record()};
}

// Takes the record by value, so the caller's copy stays as it is and calls can be nested for a
// value stored in two places. There is no range check: offset plus the number of bytes must lie
// within the record.
Bytes overwritten(Bytes record, int offset, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), record.begin() + offset);
    return record;
}

// Every way of asking that must store nothing and answer `answer`.
void expectUnchanged(Shape shape, std::uint32_t item, const void* buffer, std::int32_t bufferSize,
                     std::int32_t answer) {
    // The expected record is rebuilt from the shape, so even a refused call that stored part of
    // its value would fail here.
    const Written w = writeItem(shape, item, buffer, bufferSize);
    EXPECT_EQ(w.answer, answer) << nameOf(shape) << " item " << item << " size " << bufferSize;
    EXPECT_EQ(w.record, sampleRecord(shape)) << nameOf(shape) << " item " << item << " size " << bufferSize;
}

// A record of neither layout has no blocks: 0 for queries and writes alike.
void expectNoBlock(std::uint32_t item, const void* buffer, std::int32_t bufferSize) {
    // The null pointer makes this a size query; the next call repeats the item as a real write.
    expectUnchanged(Shape::Neither, item, nullptr, 0, 0);
    expectUnchanged(Shape::Neither, item, buffer, bufferSize, 0);
}

TEST(WriteRaw, StoresExactlyItsBytesAndNeedsThemAll) {
    struct Case { std::uint32_t item; Place place; int width; };
    // For these nine items the Compact offset is 3 above the Extended one. The width is both the
    // number of bytes stored and the smallest buffer accepted.
    const Case cases[] = {
        {3005, {130, 127}, 2}, {3006, {135, 132}, 3}, {3007, {132, 129}, 3},
        {3010, {144, 141}, 1}, {3011, {145, 142}, 1}, {3208, {141, 138}, 3},
        {3209, {138, 135}, 3}, {3281, {127, 124}, 1}, {3306, {129, 126}, 1},
    };
    // A 0 byte and high bytes: raw bytes are neither text nor numbers.
    const Bytes value = {0x00, 0xFE, 0x7F, 0x99};
    for (const Case& c : cases) {
        for (Shape shape : kLayouts) {
            // Each item takes the front of the same value: item 3006, three bytes wide, expects 00
            // FE 7F at record offset 135 in Compact and 132 in Extended.
            const Bytes stored(value.begin(), value.begin() + c.width);
            const Bytes expected = overwritten(sampleRecord(shape), c.place.in(shape), stored);
            // A size above the width must change neither the answer nor the bytes stored. The
            // buffer really holds four bytes, so 100 is only a stated size and the write must stop
            // at the width.
            for (std::int32_t size : {c.width, 100}) {
                const Written w = writeItem(shape, c.item, value.data(), size);
                EXPECT_EQ(w.answer, c.width) << c.item;
                EXPECT_EQ(w.record, expected) << nameOf(shape) << " " << c.item;
            }
            expectUnchanged(shape, c.item, nullptr, 0, c.width);
            // For the items one byte wide this is size 0 with a real pointer, and it answers 0
            // instead of the width. So the null pointer, not the zero size, is what asks for the
            // size.
            expectUnchanged(shape, c.item, value.data(), c.width - 1, 0);
            expectUnchanged(shape, c.item, value.data(), -1, 0);
        }
        expectNoBlock(c.item, value.data(), 100);
    }
}

TEST(WriteLowByte, StoresTheLowByteOfAHostOrderNumber) {
    struct Case { std::uint32_t item; Place place; };
    // Item 3346 has the same offset in both layouts, while 3840 and 3841 exist in Compact only.
    const Case cases[] = {{3346, {119, 119}}, {3840, {124, kAbsent}}, {3841, {125, kAbsent}}};
    const std::uint8_t number[2] = {0x34, 0x12};  // 0x1234 in host order
    for (const Case& c : cases) {
        for (Shape shape : kLayouts) {
            // A code the layout lacks answers 0 to the size query as well, so a caller can tell a
            // missing item from a buffer that is too short.
            if (c.place.in(shape) == kAbsent) {
                expectUnchanged(shape, c.item, nullptr, 0, 0);
                expectUnchanged(shape, c.item, number, 2, 0);
                continue;
            }
            // The answer is 2, the bytes taken from the buffer, although only 0x34 is stored.
            // Comparing the whole record shows that the 0x12 did not land in the neighbouring
            // byte.
            const Written w = writeItem(shape, c.item, number, 2);
            EXPECT_EQ(w.answer, 2);
            EXPECT_EQ(w.record, overwritten(sampleRecord(shape), c.place.in(shape), {0x34})) << c.item;
            expectUnchanged(shape, c.item, nullptr, 0, 2);
            // One byte would cover what is stored, but the item still demands the full 16-bit
            // number.
            expectUnchanged(shape, c.item, number, 1, 0);
        }
        expectNoBlock(c.item, number, 2);
    }
}

TEST(WriteBe16, StoresBlock2NumbersBigEndian) {
    const std::uint8_t number[2] = {0x34, 0x12};    // 4660 in host order
    // 0xFFFE as a 16-bit number, low byte first here and stored as FF FE. It shows that the sign
    // bit survives the swap.
    const std::uint8_t negative[2] = {0xFE, 0xFF};  // -2
    for (std::uint32_t k = 0; k < 10; ++k) {
        const std::uint32_t item = 3582 + k;
        // Block 2 begins at record offset 189 in Compact and 249 in Extended, and the ten numbers
        // lie 11 bytes into it, two bytes apart. Item 3591, with k = 9, is therefore at 218 or
        // 278.
        const Place place{189 + 11 + 2 * static_cast<int>(k), 249 + 11 + 2 * static_cast<int>(k)};
        for (Shape shape : kLayouts) {
            Written w = writeItem(shape, item, number, 2);
            EXPECT_EQ(w.answer, 2);
            EXPECT_EQ(w.record, overwritten(sampleRecord(shape), place.in(shape), {0x12, 0x34})) << item;
            w = writeItem(shape, item, negative, 2);
            EXPECT_EQ(w.record, overwritten(sampleRecord(shape), place.in(shape), {0xFF, 0xFE})) << item;
            expectUnchanged(shape, item, nullptr, 0, 2);
            expectUnchanged(shape, item, number, 1, 0);
        }
        expectNoBlock(item, number, 2);
    }
}

TEST(WriteText, CopiesUpToTheAllowanceWithATerminator) {
    struct Case { std::uint32_t item; Place place; int fieldSize; };
    const Case cases[] = {
        {3012, {kAbsent, 175}, 11}, {3016, {kAbsent, 186}, 21}, {3017, {kAbsent, 207}, 21},
        {3382, {168, 228}, 21},     {4090, {168, 228}, 21},     {3470, {78, 78}, 41},
    };
    const std::string longText(60, 'L');
    for (const Case& c : cases) {
        struct Write { std::string text; std::int32_t size; std::size_t stored; std::int32_t answer; };
        const Write writes[] = {
            {"AB", 100, 2, c.fieldSize},                                          // short text
            {"", 100, 0, c.fieldSize},                                            // only a terminator
            {longText, 100, static_cast<std::size_t>(c.fieldSize - 1), c.fieldSize},  // cut to the field
            {longText, 5, 4, 5},                                                  // cut to the buffer
            {longText, 1, 0, 1},
        };
        for (Shape shape : kLayouts) {
            const int offset = c.place.in(shape);
            if (offset == kAbsent) {
                expectUnchanged(shape, c.item, nullptr, 0, 0);
                expectUnchanged(shape, c.item, "AB", 3, 0);
                continue;
            }
            for (const Write& write : writes) {
                Bytes stored = bytesOf(write.text.substr(0, write.stored));
                stored.push_back(0);
                const Written w = writeItem(shape, c.item, write.text.c_str(), write.size);
                EXPECT_EQ(w.answer, write.answer) << c.item << " size " << write.size;
                EXPECT_EQ(w.record, overwritten(sampleRecord(shape), offset, stored))
                    << nameOf(shape) << " " << c.item << " size " << write.size;
            }
            expectUnchanged(shape, c.item, nullptr, 0, c.fieldSize);
            expectUnchanged(shape, c.item, "AB", 0, 0);
            expectUnchanged(shape, c.item, "AB", -3, 0);
        }
        expectNoBlock(c.item, "AB", 100);
    }
}

TEST(WriteText, Item3470WithAnEmptyTextStoresOneZeroByte) {
    // A single byte at offset 78 changes; the other 40 bytes of the field keep their old contents,
    // yet the answer is the whole field size.
    const Written w = writeItem(Shape::Compact, 3470, "", 100);
    EXPECT_EQ(w.answer, 41);
    EXPECT_EQ(w.record, overwritten(sampleRecord(Shape::Compact), 78, {0}));
}

TEST(WriteIdentifier, CompactStoresRawBytesTwiceExtendedOneText) {
    const std::uint8_t raw[40] = {'A', 0, 'C', 0xFF, 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'};
    const Bytes five(raw, raw + 5);
    const Bytes twelve(raw, raw + 12);
    const Bytes compact = sampleRecord(Shape::Compact);

    Written w = writeItem(Shape::Compact, 3001, raw, 5);
    EXPECT_EQ(w.answer, 5);
    EXPECT_EQ(w.record, overwritten(overwritten(compact, 3, five), 24, five));
    w = writeItem(Shape::Compact, 3001, raw, 40);
    EXPECT_EQ(w.answer, 12);
    EXPECT_EQ(w.record, overwritten(overwritten(compact, 3, twelve), 24, twelve));

    const Bytes extended = sampleRecord(Shape::Extended);
    w = writeItem(Shape::Extended, 3001, "ABCDEFG", 5);
    EXPECT_EQ(w.answer, 5);
    EXPECT_EQ(w.record, overwritten(extended, 3, bytesOf(std::string("ABCD") + '\0')));
    w = writeItem(Shape::Extended, 3001, "ABCDEFG", 40);
    EXPECT_EQ(w.answer, 12);
    EXPECT_EQ(w.record, overwritten(extended, 3, bytesOf(std::string("ABCDEFG") + '\0')));
    w = writeItem(Shape::Extended, 3001, "ABCDEFGHIJKLMNOP", 40);
    EXPECT_EQ(w.answer, 12);
    EXPECT_EQ(w.record, overwritten(extended, 3, bytesOf(std::string("ABCDEFGHIJK") + '\0')));

    for (Shape shape : kLayouts) {
        expectUnchanged(shape, 3001, nullptr, 0, 12);
        expectUnchanged(shape, 3001, raw, 0, 0);
        expectUnchanged(shape, 3001, raw, -7, 0);
    }
    // The size is given before any block is looked for.
    expectUnchanged(Shape::Neither, 3001, nullptr, 0, 12);
    expectUnchanged(Shape::Neither, 3001, raw, 40, 0);
}

TEST(WritePaddedText, Item3002PadsWithSpacesBehindTheTextWithinTheBuffer) {
    const std::string long25(25, 'Z');
    struct Case { const char* what; std::string text; std::int32_t size; std::string field; std::int32_t answer; };
    const std::string terminator(1, '\0');
    const Case cases[] = {
        {"short text", "AB", 100, "AB" + std::string(18, ' ') + terminator, 21},
        {"empty text", "", 100, std::string(20, ' ') + terminator, 21},
        {"long text", long25, 100, std::string(20, 'Z') + terminator, 21},
        {"buffer shorter than the text", "ABCDEFGH", 5, "ABCD" + terminator + std::string(15, ' ') + terminator, 5},
        {"buffer ends on the terminator", "ABC", 3, "AB" + terminator + std::string(17, ' ') + terminator, 3},
        {"buffer of 20", long25, 20, std::string(19, 'Z') + terminator + terminator, 20},
        {"empty buffer blanks the field", "ABC", 0, std::string(20, ' ') + terminator, 0},
    };
    for (Shape shape : kLayouts) {
        const int offset = Place{147, 154}.in(shape);
        for (const Case& c : cases) {
            ASSERT_EQ(c.field.size(), 21u) << c.what;
            const Written w = writeItem(shape, 3002, c.text.c_str(), c.size);
            EXPECT_EQ(w.answer, c.answer) << c.what;
            EXPECT_EQ(w.record, overwritten(sampleRecord(shape), offset, bytesOf(c.field)))
                << nameOf(shape) << ": " << c.what;
        }
        expectUnchanged(shape, 3002, nullptr, 0, 21);
        expectUnchanged(shape, 3002, "AB", -1, 0);
    }
    expectNoBlock(3002, "AB", 100);
}

TEST(WriteTwoNumbers, Item3003StoresThreeDecimalCharactersEach) {
    struct Case { std::int16_t first; std::int16_t second; const char* digits; };
    const Case cases[] = {
        {7, 45, "007045"},     {123, 1234, "123123"}, {-5, -123, "0-5-12"},
        {0, -32768, "000-32"}, {32767, 99, "327099"}, {-1, 10, "0-1010"},
    };
    for (Shape shape : kLayouts) {
        const int first = Place{138, 135}.in(shape);
        for (const Case& c : cases) {
            std::int16_t numbers[2] = {c.first, c.second};
            const Written w = writeItem(shape, 3003, numbers, 4);
            EXPECT_EQ(w.answer, 5);
            EXPECT_EQ(w.record, overwritten(sampleRecord(shape), first, bytesOf(c.digits)))
                << nameOf(shape) << " " << c.first << " " << c.second;
        }
        const std::int16_t numbers[2] = {1, 2};
        expectUnchanged(shape, 3003, nullptr, 0, 5);
        expectUnchanged(shape, 3003, numbers, 3, 0);  // both numbers must be in the buffer
        expectUnchanged(shape, 3003, numbers, -4, 0);
    }
    const std::int16_t numbers[2] = {1, 2};
    expectNoBlock(3003, numbers, 4);
}

TEST(WriteCode, Item3004TurnsTheCharacters1And2IntoNumbers) {
    struct Case { std::uint8_t character; std::uint8_t stored; };
    // Only the characters '1' and '2' have a number. The other values tried store 0, the binary 1
    // among them, so passing the number itself instead of its character clears the field.
    const Case cases[] = {{'1', 1}, {'2', 2}, {'M', 0}, {'0', 0}, {'3', 0}, {1, 0}, {0, 0}};
    for (Shape shape : kLayouts) {
        const int offset = Place{128, 125}.in(shape);
        for (const Case& c : cases) {
            const Written w = writeItem(shape, 3004, &c.character, 1);
            EXPECT_EQ(w.answer, 1);
            EXPECT_EQ(w.record, overwritten(sampleRecord(shape), offset, {c.stored})) << int{c.character};
        }
        expectUnchanged(shape, 3004, nullptr, 0, 1);
        expectUnchanged(shape, 3004, "1", 0, 0);
    }
    expectNoBlock(3004, "1", 1);
}

// The eight-byte form of a date write: the year with its low byte first, then four bytes with
// different values, so that a swap in the stored order would show.
Bytes dateForm(std::uint16_t year) {
    Bytes form(8, 0xEE);  // bytes 6 and 7 are never read
    form[0] = static_cast<std::uint8_t>(year);
    form[1] = static_cast<std::uint8_t>(year >> 8);
    form[2] = 0x0A;
    form[3] = 0x0B;
    form[4] = 0x0C;
    form[5] = 0x0D;
    return form;
}

TEST(WriteDate, StoresTheYearMinus1900Modulo256BetweenTheFourBytes) {
    struct Year { std::uint16_t year; std::uint8_t stored; };
    // The stored byte is the year minus 1900, cut to eight bits: 2011 gives 111, 1899 gives -1 and
    // so 255, and 2156 gives 256 and so 0. Years 256 apart cannot be told apart afterwards.
    const Year years[] = {{2011, 111}, {1899, 255}, {1900, 0}, {2156, 0}, {1981, 81}, {2027, 127}, {2080, 180}};
    struct Item { std::uint32_t item; int offset; };
    // The offsets are the same in both layouts, so no Place is needed. Items 3280, 3852 and 4089
    // are three codes for one date.
    const Item items[] = {{3009, 15}, {3280, 42}, {3852, 42}, {4089, 42}};
    for (const Item& item : items) {
        for (Shape shape : kLayouts) {
            for (const Year& y : years) {
                const Bytes form = dateForm(y.year);
                const Written w = writeItem(shape, item.item, form.data(), 8);
                EXPECT_EQ(w.answer, 8);
                EXPECT_EQ(w.record,
                          overwritten(sampleRecord(shape), item.offset, {0x0A, 0x0B, y.stored, 0x0C, 0x0D}))
                    << nameOf(shape) << " " << item.item << " year " << y.year;
            }
            const Bytes form = dateForm(2011);
            expectUnchanged(shape, item.item, nullptr, 0, 8);
            // Seven bytes would cover the six that are used, but the write still insists on the
            // full form of eight.
            expectUnchanged(shape, item.item, form.data(), 7, 0);
        }
        // The temporary form lives until the end of this full statement, so the pointer stays
        // valid during both calls inside.
        expectNoBlock(item.item, dateForm(2011).data(), 8);
    }
}

TEST(WriteTables, SpreadTheBufferOverTheBlock2Entries) {
    struct Case {
        std::uint32_t item;
        Place table;  // record offset of entry 0
        // The buffer holds bytesPerEntry bytes for each entry, packed without gaps. They go to
        // each entry starting at firstByte, and the other bytes of the entry must stay.
        int entries, entrySize, firstByte, bytesPerEntry;
    };
    // Items 3598 and 3603 share one table and split its four-byte entries into bytes 1 to 3 and
    // byte 0. Items 3600 and 3604 do the same for bytes 1 to 2 and byte 0 of five-byte entries,
    // whose last two bytes neither touches.
    const Case cases[] = {
        {3598, {189 + 34, 249 + 34}, 12, 4, 1, 3},
        {3603, {189 + 34, 249 + 34}, 12, 4, 0, 1},
        {3600, {189 + 84, kAbsent}, 8, 5, 1, 2},
        {3604, {189 + 84, kAbsent}, 8, 5, 0, 1},
    };
    for (const Case& c : cases) {
        const int size = c.entries * c.bytesPerEntry;
        Bytes buffer(static_cast<std::size_t>(size));
        // The largest buffer has 36 bytes, so the values run from 0xB0 to at most 0xD3 without
        // wrapping. Each byte is unique, and a misplaced one cannot match by chance.
        for (int i = 0; i < size; ++i) buffer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xB0 + i);
        for (Shape shape : kLayouts) {
            const int table = c.table.in(shape);
            if (table == kAbsent) {
                expectUnchanged(shape, c.item, nullptr, 0, 0);
                expectUnchanged(shape, c.item, buffer.data(), size, 0);
                continue;
            }
            Bytes expected = sampleRecord(shape);
            // For item 3598 in Compact, entry 2 and b = 1 take buffer byte 2 * 3 + 1 = 7 and put
            // it at 223 + 2 * 4 + 1 + 1 = 233.
            for (int i = 0; i < c.entries; ++i)
                for (int b = 0; b < c.bytesPerEntry; ++b)
                    expected[static_cast<std::size_t>(table + i * c.entrySize + c.firstByte + b)] =
                        buffer[static_cast<std::size_t>(i * c.bytesPerEntry + b)];
            const Written w = writeItem(shape, c.item, buffer.data(), size);
            EXPECT_EQ(w.answer, size);
            EXPECT_EQ(w.record, expected) << nameOf(shape) << " " << c.item;
            expectUnchanged(shape, c.item, nullptr, 0, size);
            // One byte short stores nothing at all; the entries that would still fit are not
            // written.
            expectUnchanged(shape, c.item, buffer.data(), size - 1, 0);
        }
        expectNoBlock(c.item, buffer.data(), size);
    }
}

TEST(WriteTextLength, Item3601StoresTheByteAloneAndCanBreakTheLayout) {
    struct Case { Shape shape; int offset; };
    // The offset is that of the byte holding the length of the variable text, which is 10 in the
    // record built below.
    for (const Case& c : {Case{Shape::Compact, 315}, Case{Shape::Extended, 333}}) {
        const Bytes record = buildRecord({c.shape, Bytes(10, 't'), {}, Bytes(32, 1)});
        {
            // The current length: nothing changes, the record stays valid.
            HostRecord host(record);
            std::uint8_t same[2] = {10, 0x01};
            EXPECT_EQ(releaseLibrary().setData(host.ctx(), 3601, 0, same, 2), 2);
            EXPECT_EQ(host.record(), record);
            EXPECT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0), 1);
        }
        // A fresh record for the part that breaks the layout. From here on the calls share one
        // host, so their order matters: the query and the short write come first, while the record
        // is still valid.
        HostRecord host(record);
        std::uint8_t zero[2] = {0, 0x01};  // only the low byte counts
        EXPECT_EQ(releaseLibrary().setData(host.ctx(), 3601, 0, nullptr, 0), 2);
        EXPECT_EQ(releaseLibrary().setData(host.ctx(), 3601, 0, zero, 1), 0);
        EXPECT_EQ(host.record(), record);
        // The write reports success with 2 even though it makes the record invalid. Only the
        // validity item, asked afterwards, reveals the damage.
        EXPECT_EQ(releaseLibrary().setData(host.ctx(), 3601, 0, zero, 2), 2);
        Bytes expected = record;
        expected[static_cast<std::size_t>(c.offset)] = 0;
        EXPECT_EQ(host.record(), expected) << "text, sectionLength and totalLength stay";
        // sectionLength no longer fits: the record has lost its layout.
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0), 0);
        const std::uint8_t value[2] = {7, 7};
        // Item 3005 would answer 2 on a valid record. Once the layout is lost it answers 0 and
        // stores nothing, so a wrong length blocks later writes to this record.
        EXPECT_EQ(releaseLibrary().setData(host.ctx(), 3005, 0, const_cast<std::uint8_t*>(value), 2), 0);
        EXPECT_EQ(host.record(), expected);
    }
    // The literal is two bytes, 5 and the terminating 0, so size 2 stays within it.
    expectNoBlock(3601, "\x05", 2);
}

TEST(WriteChecksum, WritesLeaveItAndItem5001BringsItUpToDate) {
    for (Shape shape : {Shape::Compact, Shape::Extended, Shape::Both, Shape::Neither}) {
        HostRecord host(sampleRecord(shape));
        const Bytes before = host.record();
        const std::uint8_t value[3] = {'x', 'y', 'z'};
        const std::int32_t expectedAnswer = shape == Shape::Neither ? 0 : 3;
        EXPECT_EQ(releaseLibrary().setData(host.ctx(), 3006, 0, const_cast<std::uint8_t*>(value), 3),
                  expectedAnswer);
        // The checksum is the big-endian number at offset 20. It must equal the old one even for
        // the shapes where three bytes of the record have just changed.
        EXPECT_EQ(getBe16(host.record(), 20), getBe16(before, 20)) << nameOf(shape);
        // A stale checksum on any record, a record of neither layout included.
        host.bytes()[20] ^= 0x5A;
        // Item 5001 takes no buffer. The null pointer is no size query here: the call recomputes
        // the checksum and answers 1.
        EXPECT_EQ(releaseLibrary().setData(host.ctx(), ECGPLUG_ITEM_CHECKSUM, 0, nullptr, 0), 1);
        const Bytes after = host.record();
        EXPECT_EQ(getBe16(after, 20), expectedChecksum(after)) << nameOf(shape);
        // Neither is left out because its write was refused: its content is what it was at the
        // start, so there is no reason for the checksum to differ from the old one.
        if (shape != Shape::Neither) {
            EXPECT_NE(getBe16(after, 20), getBe16(before, 20));
        }
    }
}

// Each catalogue knows its codes and no others: a size query answers for exactly
// the listed codes (3602 and 5001 are no queries: they rewrite and recompute).
TEST(WriteCatalogue, KnowsExactlyItsCodes) {
    std::set<std::uint32_t> common = {3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011,
                                      3208, 3209, 3280, 3852, 4089, 3281, 3306, 3346, 3382, 4090,
                                      3470, 3598, 3601, 3603};
    for (std::uint32_t code = 3582; code <= 3591; ++code) common.insert(code);
    std::set<std::uint32_t> compact = common;
    compact.insert({3600, 3604, 3840, 3841});
    std::set<std::uint32_t> extended = common;
    extended.insert({3012, 3016, 3017});
    // Guards the lists themselves, since a set silently drops a code typed twice. Compact has 34
    // common codes plus 4, Extended 34 plus 3, and the 2 are the codes 3602 and 5001 that the
    // sweep leaves out.
    ASSERT_EQ(compact.size() + 2, 40u);
    ASSERT_EQ(extended.size() + 2, 39u);

    for (Shape shape : kLayouts) {
        // One host serves the whole sweep, because a size query must not write. The comparison of
        // the record after the loop confirms that.
        HostRecord host(sampleRecord(shape));
        std::set<std::uint32_t> answered;
        // All 16-bit codes are tried, so a code answered by mistake fails as surely as one that is
        // missing. Larger values need no sweep, as the high bits of an item are ignored.
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            if (code == 3602 || code == ECGPLUG_ITEM_CHECKSUM || code == ECGPLUG_ITEM_DECODE) continue;
            if (releaseLibrary().setData(host.ctx(), code, 0, nullptr, 0) != 0) answered.insert(code);
        }
        // The validity item is in neither list, so it is taken out before the comparison. erase()
        // does nothing if it was not answered.
        answered.erase(ECGPLUG_ITEM_VALIDITY);
        EXPECT_EQ(answered, shape == Shape::Compact ? compact : extended) << nameOf(shape);
        EXPECT_EQ(host.record(), sampleRecord(shape));
    }
}

TEST(WriteCatalogue, RecordOfBothLayoutsTakesExtendedOffsetsInCompactBlocks) {
    // The Extended catalogue serves it, but block 2 is located by the Compact rule.
    const std::uint8_t number[2] = {0x34, 0x12};
    const Written w = writeItem(Shape::Both, 3582, number, 2);
    EXPECT_EQ(w.answer, 2);
    // The Extended offset would be 249 + 11 = 260; the number is expected at 200 instead.
    EXPECT_EQ(w.record, overwritten(sampleRecord(Shape::Both), 189 + 11, {0x12, 0x34}));
    // Compact does not know item 3016 at all, so the answer 21 shows that the Extended catalogue
    // was chosen, and the text lands at its Extended offset.
    const Written text = writeItem(Shape::Both, 3016, "Q", 21);
    EXPECT_EQ(text.answer, 21);
    EXPECT_EQ(text.record, overwritten(sampleRecord(Shape::Both), 186, {'Q', 0}));
}

TEST(WriteCatalogue, HighBitsOfTheItemAreIgnored) {
    const std::uint8_t value[2] = {0xAB, 0xCD};
    // Adding 0x10000 leaves the low 16 bits at 3005, so this must behave exactly like that item.
    const Written w = writeItem(Shape::Extended, 3005 + 0x10000u, value, 2);
    EXPECT_EQ(w.answer, 2);
    EXPECT_EQ(w.record, overwritten(sampleRecord(Shape::Extended), 127, {0xAB, 0xCD}));
}

}  // namespace
}  // namespace ecgtest
