// Which codes each read catalogue knows, the record of both layouts, and reads
// that would leave the record.
#include <gtest/gtest.h>

#include <set>

#include "read_items.h"
#include "support/host_record.h"
#include "support/item_codes.h"
#include "support/library.h"
#include "support/written_record.h"

namespace ecgtest {
namespace {

using namespace std::string_view_literals;

// The decode and validity items, and the waveform items, which other tests cover.
bool coveredElsewhere(std::uint32_t code) {
    if (code == ECGPLUG_ITEM_VALIDITY || code == ECGPLUG_ITEM_DECODE) return true;
    return (code >= 3700 && code <= 3741 && code != 3722) || (code >= 4077 && code <= 4079);
}

// The codes of blocks 0 to 2 that the catalogue serving `shape` knows.
std::set<std::uint32_t> codesOf(Shape shape) {
    std::set<std::uint32_t> codes;
    for (const std::uint16_t code :
         catalogueItems(shape == Shape::Extended ? Catalogue::ReadExtended : Catalogue::ReadCompact)) {
        if (!coveredElsewhere(code)) codes.insert(code);
    }
    return codes;
}

TEST(ReadCatalogue, ListsExactlyItsCodes) {
    // 103 and 100 codes with the 44 waveform items.
    EXPECT_EQ(codesOf(Shape::Compact).size(), 103u - 44u);
    EXPECT_EQ(codesOf(Shape::Extended).size(), 100u - 44u);
    for (Shape shape : kShapes) {
        SCOPED_TRACE(nameOf(shape));
        const Bytes record = buildRecord({shape, bytesOf("var")});
        HostRecord host(record);
        std::set<std::uint32_t> sized;
        std::uint8_t buffer[64];
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            if (coveredElsewhere(code)) continue;
            if (releaseLibrary().getData(host.ctx(), code, 0, nullptr, 64) != 0) sized.insert(code);
        }
        // Item 3012 of a Compact record answers 0 even to a size query.
        std::set<std::uint32_t> expected = codesOf(shape);
        if (shape != Shape::Extended) expected.erase(3012);
        if (shape == Shape::Neither) expected = {3001, 3211, 3383};
        EXPECT_EQ(sized, expected);
        // Unlisted codes near the listed ones also leave a buffer alone.
        for (std::uint32_t code = 2900; code <= 5100; ++code) {
            if (coveredElsewhere(code) || codesOf(shape).count(code) != 0) continue;
            std::memset(buffer, kFill, sizeof buffer);
            ASSERT_EQ(releaseLibrary().getData(host.ctx(), code, 0, buffer, sizeof buffer), 0) << code;
            ASSERT_EQ(Bytes(buffer, buffer + sizeof buffer), Bytes(sizeof buffer, kFill)) << code;
        }
        EXPECT_EQ(host.record(), record);
    }
}

TEST(ReadCatalogue, HighBitsOfTheCodeAreIgnored) {
    const Bytes record = writtenRecord(Shape::Compact, {});
    expectRead(record, 3307 + 65536, 3, 3, {'0', 0});
    expectRead(record, 0xFFFF0000u | 3597u, 2, 2, {12, 0});
}

TEST(ReadCatalogue, BothLayoutsAreServedAsExtendedWithCompactBlocks) {
    // Block 1 at 78 in either layout, read at Extended offsets; block 2 at the
    // Compact start 189, read at Extended offsets.
    Bytes record = buildRecord({Shape::Both});
    putBytes(record, 78 + 47, {2});                   // 3004, the stored byte
    putBytes(record, 78 + 76, bytesOf("ID\0"sv));     // 3002
    putBytes(record, 78 + 129, bytesOf("X\0"sv));     // 3017
    putBytes(record, 189 + 82, {0x12, 0x34});          // 3210
    putBytes(record, 189 + 32, {0x01, 0x02});          // 3596
    putBytes(record, 189 + 84, bytesOf("\3 YZ "sv));  // 3601, 3602: length 3, then the text
    expectRead(record, 3001, kQuery, 12, {});
    expectRead(record, 3004, 2, 1, {2, 0});
    expectRead(record, 3002, 21, 21, bytesOf("ID\0"sv));
    expectRead(record, 3017, 21, 21, bytesOf("X\0"sv));
    expectFixedItem(record, 3210, {0x12, 0x34}, 2);
    expectFixedItem(record, 3596, {0x02, 0x01}, 2);
    expectFixedItem(record, 3600, Bytes(16, 0), 16);
    expectFixedItem(record, 3601, {4, 0}, 2);
    expectRead(record, 3602, 100, 4, bytesOf("YZ\0\0"sv));
    for (std::uint32_t compactOnly : {3605u, 3608u, 3840u, 3841u, 3842u}) expectNothing(record, compactOnly);
}

TEST(ReadCatalogue, TextBeyondTheRecordEndIsNotRead) {
    // A Compact layout test looks no further than the length byte at 315: the text
    // behind it may run past recordLength, where the host's room holds 0xEE.
    const Bytes record = buildRecord({Shape::Compact, bytesOf("ABCDEF")});
    for (std::int32_t cut : {1, 6}) {
        HostRecord host(record);
        host.setRecordLength(static_cast<std::int32_t>(record.size()) - cut);
        std::uint8_t buffer[16];
        std::memset(buffer, kFill, sizeof buffer);
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), 3602, 0, nullptr, 0), 0) << cut;
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), 3602, 0, buffer, sizeof buffer), 0) << cut;
        EXPECT_EQ(buffer[0], kFill) << cut;
        // The length byte itself is inside.
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), 3601, 0, buffer, sizeof buffer), 2) << cut;
        EXPECT_EQ(buffer[0], 7) << cut;
    }
}

}  // namespace
}  // namespace ecgtest
