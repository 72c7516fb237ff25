// Item 3602 through efSetData: the variable text field rewritten in place or widened
// to 255 bytes, with the rest of the record moved behind it. The expected records
// are built afresh with the new text, so a rewrite must give exactly the record a
// writer would have made with that text from the start.
#include <gtest/gtest.h>

#include "support/host_record.h"
#include "support/library.h"

namespace ecgtest {
namespace {

constexpr std::uint32_t kRewrite = ECGPLUG_ITEM_VARIABLE_TEXT;
constexpr std::uint8_t kRoomFill = 0xEE;

// The field's length is held in one byte, so 255 is its greatest width. Every rewrite that
// succeeds leaves this width, with blanks behind the text.
Bytes padded(Bytes text) {
    text.resize(255, ' ');
    return text;
}

// The step of 7 has no factor in common with 256, so no value repeats within 256 bytes. The
// sections used here are shorter than that, so a block moved by a wrong distance cannot compare
// equal.
Bytes sectionBytes(std::size_t count) {
    Bytes section(count);
    for (std::size_t i = 0; i < count; ++i) section[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return section;
}

// The index 12345 has no part in any expected record: the item must behave the same whatever index
// comes with it. The library is a parameter so that the fault test can send the same call through
// the hooked one.
std::int32_t rewrite(const LoadedLibrary& lib, HostRecord& host, const void* buffer, std::int32_t size) {
    return lib.setData(host.ctx(), kRewrite, 12345, const_cast<void*>(buffer), size);
}

std::int32_t rewrittenValidity(HostRecord& host) {
    return releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0);
}

TEST(TextRewrite, EmptyCompactFieldGrowsTo255AndBlock3MovesTo571) {
    const Bytes section = sectionBytes(200);
    const Bytes record = buildRecord({Shape::Compact, {}, {}, section});
    HostRecord host(record, 255, kRoomFill);
    EXPECT_EQ(rewrite(releaseLibrary(), host, "HELLO", 5), 0);

    const Bytes after = host.record();
    EXPECT_EQ(host.recordLength(), static_cast<std::int32_t>(record.size() + 255));
    EXPECT_EQ(after[315], 255);
    EXPECT_EQ(Bytes(after.begin() + 316, after.begin() + 321), (Bytes{'H', 'E', 'L', 'L', 'O'}));
    EXPECT_EQ(Bytes(after.begin() + 321, after.begin() + 571), Bytes(250, ' '));
    EXPECT_EQ(Bytes(after.begin() + 571, after.end()), section);
    EXPECT_EQ(getBe16(after, 0), record.size() + 255);
    EXPECT_EQ(getBe16(after, 22), 294 + 255);
    EXPECT_EQ(getBe16(after, 20), expectedChecksum(after));
    EXPECT_EQ(after, buildRecord({Shape::Compact, padded({'H', 'E', 'L', 'L', 'O'}), {}, section}));
    EXPECT_EQ(rewrittenValidity(host), 1);
    EXPECT_TRUE(host.hostBytesIntact());
}

TEST(TextRewrite, WidensAnyShorterFieldByWhatItLacks) {
    struct Case { Shape shape; std::size_t textLength; std::size_t extraLength; };
    const Case cases[] = {
        {Shape::Compact, 0, 0},    {Shape::Compact, 1, 0},     {Shape::Compact, 10, 0},
        {Shape::Compact, 254, 0},  {Shape::Extended, 0, 0},    {Shape::Extended, 10, 5},
        {Shape::Extended, 10, 300}, {Shape::Extended, 254, 2},
    };
    // The caller's bytes go in as they are: a 0 byte inside is kept, none is added.
    const Bytes text = {'N', 'E', 'W', 0, 'T', 'E', 'X', 'T'};
    for (const Case& c : cases) {
        Bytes extra(c.extraLength);
        for (std::size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<std::uint8_t>(0x80 + i % 64);
        const Bytes section = sectionBytes(120);
        const Bytes record = buildRecord({c.shape, Bytes(c.textLength, 't'), extra, section});
        const std::size_t growth = 255 - c.textLength;
        HostRecord host(record, 255, kRoomFill);
        EXPECT_EQ(rewrite(releaseLibrary(), host, text.data(), static_cast<std::int32_t>(text.size())), 0);

        const std::string what = (c.shape == Shape::Compact ? "Compact L=" : "Extended L=") +
                                 std::to_string(c.textLength) + " W=" + std::to_string(c.extraLength);
        EXPECT_EQ(host.recordLength(), static_cast<std::int32_t>(record.size() + growth)) << what;
        EXPECT_EQ(host.record(), buildRecord({c.shape, padded(text), extra, section})) << what;
        // Nothing is written behind the grown record.
        const Bytes withRoom = host.record(record.size() + 255);
        EXPECT_EQ(Bytes(withRoom.begin() + static_cast<long>(record.size() + growth), withRoom.end()),
                  Bytes(255 - growth, kRoomFill))
            << what;
        EXPECT_EQ(rewrittenValidity(host), 1) << what;
    }
}

TEST(TextRewrite, ExtendedFieldOf10MovesTheExtraBlockAndBlock3By245) {
    const Bytes extra = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5};
    const Bytes section = sectionBytes(64);
    const Bytes record = buildRecord({Shape::Extended, Bytes(10, 'x'), extra, section});
    HostRecord host(record);
    EXPECT_EQ(rewrite(releaseLibrary(), host, "abc", 3), 0);
    const Bytes after = host.record();
    EXPECT_EQ(after[333], 255);
    EXPECT_EQ(getBe16(after, 334 + 255), 5);  // extraLength, moved from 344
    // The extra bytes follow their 2-byte length, which itself follows the text: 336 + 10 = 346
    // before the rewrite and 336 + 255 = 591 after it.
    EXPECT_EQ(Bytes(after.begin() + 336 + 255, after.begin() + 341 + 255), extra);
    // Block 3 began at 336 + 10 + 5 = 351 and now begins at 596.
    EXPECT_EQ(Bytes(after.begin() + 351 + 245, after.end()), section);
    EXPECT_EQ(getBe16(after, 0), getBe16(record, 0) + 245);
    EXPECT_EQ(getBe16(after, 22), getBe16(record, 22) + 245);
    EXPECT_EQ(getBe16(after, 20), expectedChecksum(after));
}

TEST(TextRewrite, FullFieldIsRewrittenInPlace) {
    for (Shape shape : {Shape::Compact, Shape::Extended}) {
        const Bytes extra = shape == Shape::Extended ? Bytes{9, 8, 7} : Bytes{};
        const Bytes section = sectionBytes(50);
        Bytes record = buildRecord({shape, Bytes(255, 'o'), extra, section});
        record[20] ^= 0xFF;  // a stale checksum shows that it is recomputed
        HostRecord host(record);
        EXPECT_EQ(rewrite(releaseLibrary(), host, "XYZ", 3), 0);
        EXPECT_EQ(host.recordLength(), static_cast<std::int32_t>(record.size()));
        // The comparison record is built with a correct checksum, so it covers the recomputed
        // bytes as well. It also shows that the 252 old characters behind the new text have become
        // blanks.
        EXPECT_EQ(host.record(), buildRecord({shape, padded({'X', 'Y', 'Z'}), extra, section}));
    }
}

TEST(TextRewrite, TakesAtMost255BytesAndBlanksTheFieldForNone) {
    Bytes long300(300);
    for (std::size_t i = 0; i < long300.size(); ++i) long300[i] = static_cast<std::uint8_t>(i % 251);
    const Bytes section = sectionBytes(30);
    // Length 0 takes the path that widens the field and moves the section, length 255 the one that
    // rewrites in place. Both must end in the same record.
    for (std::size_t textLength : {std::size_t{0}, std::size_t{255}}) {
        const Bytes record = buildRecord({Shape::Compact, Bytes(textLength, 'q'), {}, section});
        {
            HostRecord host(record);
            EXPECT_EQ(rewrite(releaseLibrary(), host, long300.data(), 300), 0);
            EXPECT_EQ(host.record(),
                      buildRecord({Shape::Compact, Bytes(long300.begin(), long300.begin() + 255), {}, section}));
        }
        // With size 0 the buffer does not matter, null or not, and the field is blanked. A null
        // buffer with a size above 0 is a different case and is refused, as
        // RefusesWithoutChangingAnything shows.
        for (const void* buffer : {static_cast<const void*>("ignored"), static_cast<const void*>(nullptr)}) {
            HostRecord host(record);
            EXPECT_EQ(rewrite(releaseLibrary(), host, buffer, 0), 0);
            EXPECT_EQ(host.record(), buildRecord({Shape::Compact, Bytes(255, ' '), {}, section}))
                << textLength << (buffer == nullptr ? " null buffer" : "");
        }
    }
}

TEST(TextRewrite, RecordOfBothLayoutsIsWidenedAsCompact) {
    // Compact is tested first: its 20-byte field at 316 is the one that grows.
    const Bytes section = sectionBytes(40);
    const Bytes record = buildRecord({Shape::Both, {}, {}, section});
    HostRecord host(record);
    EXPECT_EQ(rewrite(releaseLibrary(), host, "B", 1), 0);
    const Bytes after = host.record();
    EXPECT_EQ(host.recordLength(), static_cast<std::int32_t>(record.size() + 235));
    EXPECT_EQ(after[315], 255);
    EXPECT_EQ(Bytes(after.begin() + 316, after.begin() + 571), padded({'B'}));
    EXPECT_EQ(Bytes(after.begin() + 571, after.end()), section);
    EXPECT_EQ(getBe16(after, 22), 294 + 255);
    EXPECT_EQ(rewrittenValidity(host), 1);
}

TEST(TextRewrite, LengthWordsGrowIn16BitsAndWrapAround) {
    // totalLength 65356 and sectionLength 65324 both pass 65535 when 245 is added.
    const Bytes extra(65000, 0x3C);
    const Bytes section = sectionBytes(10);
    const Bytes record = buildRecord({Shape::Extended, Bytes(10, 'w'), extra, section});
    ASSERT_EQ(getBe16(record, 0), 65356);
    HostRecord host(record);
    EXPECT_EQ(rewrite(releaseLibrary(), host, "W", 1), 0);
    const Bytes after = host.record();
    EXPECT_EQ(host.recordLength(), 65356 + 245);  // the host's count does not wrap
    EXPECT_EQ(getBe16(after, 0), (65356 + 245) % 65536);
    EXPECT_EQ(getBe16(after, 22), (65324 + 245) % 65536);
    EXPECT_EQ(getBe16(after, 20), expectedChecksum(after));  // over the wrapped length
    EXPECT_EQ(Bytes(after.end() - 10, after.end()), section);
    // The wrapped sectionLength fits no layout any more.
    EXPECT_EQ(rewrittenValidity(host), 0);
}

TEST(TextRewrite, RefusesWithoutChangingAnything) {
    const Bytes record = buildRecord({Shape::Compact, Bytes(10, 'r'), {}, sectionBytes(40)});
    struct Case { const char* what; std::uint16_t totalLength; std::int32_t recordLength; const void* buffer; std::int32_t size; };
    const std::int32_t n = static_cast<std::int32_t>(record.size());
    const std::uint16_t total = static_cast<std::uint16_t>(record.size());
    const Case cases[] = {
        {"totalLength below the end of the old field", 325, n, "text", 4},
        {"totalLength beyond recordLength", total, n - 1, "text", 4},
        {"null buffer with a size", total, n, nullptr, 4},
        {"negative size", total, n, "text", -1},
    };
    for (const Case& c : cases) {
        Bytes changed = record;
        putBe16(changed, 0, c.totalLength);
        HostRecord host(changed);
        host.setRecordLength(c.recordLength);
        // A refusal returns 0 just as a successful rewrite does. Only the unchanged length and
        // bytes tell the two apart.
        EXPECT_EQ(rewrite(releaseLibrary(), host, c.buffer, c.size), 0) << c.what;
        EXPECT_EQ(host.recordLength(), c.recordLength) << c.what;
        // The size is given here because one case sets recordLength a byte short, and that last
        // byte has to be compared too.
        EXPECT_EQ(host.record(changed.size()), changed) << c.what;
    }
    // A record of neither layout.
    const Bytes neither = buildRecord({Shape::Neither, Bytes(10, 'r'), {}, sectionBytes(40)});
    HostRecord host(neither);
    EXPECT_EQ(rewrite(releaseLibrary(), host, "text", 4), 0);
    EXPECT_EQ(host.record(), neither);
    EXPECT_EQ(host.recordLength(), static_cast<std::int32_t>(neither.size()));
}

TEST(TextRewrite, TotalLengthAtTheEndOfTheOldFieldMovesNothing) {
    // Block 3 lies outside totalLength: nothing is behind the field to move.
    Bytes record = buildRecord({Shape::Compact, Bytes(10, 'r'), {}, sectionBytes(40)});
    putBe16(record, 0, 326);
    HostRecord host(record);
    EXPECT_EQ(rewrite(releaseLibrary(), host, "T", 1), 0);
    const Bytes after = host.record();
    // The host's count grows by the full 245 even though no bytes were moved.
    EXPECT_EQ(host.recordLength(), static_cast<std::int32_t>(record.size() + 245));
    EXPECT_EQ(getBe16(after, 0), 326 + 245);
    // The widened field spans 316 to 570 and so covers the place at 326 to 365 where the 40
    // section bytes stood.
    EXPECT_EQ(Bytes(after.begin() + 316, after.begin() + 571), padded({'T'}));
    EXPECT_EQ(getBe16(after, 20), expectedChecksum(after));
}

TEST(TextRewrite, ScratchFailureChangesNothingChecksumFailureLeavesItStale) {
    const Bytes section = sectionBytes(80);
    const Bytes record = buildRecord({Shape::Extended, Bytes(10, 's'), {4, 4}, section});
    const LoadedLibrary& lib = hookedLibrary();
    {
        HostRecord host(record);
        auto& faults = resetFaults(1);  // the rewrite's own scratch block
        EXPECT_EQ(rewrite(lib, host, "text", 4), 0);
        EXPECT_EQ(faults.messageBoxes, 0);
        EXPECT_EQ(faults.blocksOpen, 0);
        EXPECT_EQ(host.record(), record);
        EXPECT_EQ(host.recordLength(), static_cast<std::int32_t>(record.size()));
    }
    {
        HostRecord host(record);
        auto& faults = resetFaults(2);  // the checksum's scratch block
        EXPECT_EQ(rewrite(lib, host, "text", 4), 0);
        EXPECT_EQ(faults.allocations, 2);
        EXPECT_EQ(faults.blocksOpen, 0);
        Bytes expected = buildRecord({Shape::Extended, padded({'t', 'e', 'x', 't'}), {4, 4}, section});
        expected[20] = record[20];
        expected[21] = record[21];
        EXPECT_EQ(host.record(), expected);
        EXPECT_EQ(rewrittenValidity(host), 1);
    }
    {
        // A full field takes no scratch block of its own: the first is the checksum's.
        const Bytes full = buildRecord({Shape::Compact, Bytes(255, 'f'), {}, section});
        HostRecord host(full);
        resetFaults(1);
        EXPECT_EQ(rewrite(lib, host, "in", 2), 0);
        Bytes expected = buildRecord({Shape::Compact, padded({'i', 'n'}), {}, section});
        expected[20] = full[20];
        expected[21] = full[21];
        EXPECT_EQ(host.record(), expected);
    }
}

}  // namespace
}  // namespace ecgtest
