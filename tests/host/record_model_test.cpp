// Validity, layouts, the "HDR" prefix and the checksum, through the exports.
#include <gtest/gtest.h>

#include "support/host_record.h"
#include "support/library.h"

namespace ecgtest {
namespace {

std::int32_t validity(HostRecord& host, std::uint32_t item = ECGPLUG_ITEM_VALIDITY) {
    return releaseLibrary().getData(host.ctx(), item, 0, nullptr, 0);
}

Bytes withPrefix(const Bytes& record, const char* head) {
    Bytes prefixed(128, 0x20);
    std::memcpy(prefixed.data(), head, 3);
    prefixed.insert(prefixed.end(), record.begin(), record.end());
    return prefixed;
}

TEST(Validity, AnswersForEachShapeThroughBothExportsAndHighBits) {
    struct Case { Shape shape; Bytes text; Bytes extra; std::int32_t expected; };
    const Case cases[] = {
        {Shape::Compact, {}, {}, 1},          // sectionLength 294
        {Shape::Compact, Bytes(255, 'x'), {}, 1},
        {Shape::Extended, {}, {}, 1},         // sectionLength 314
        {Shape::Extended, Bytes(10, 't'), Bytes(5, 'e'), 1},
        {Shape::Both, {}, {}, 1},
        {Shape::Neither, {}, {}, 0},
    };
    for (const Case& c : cases) {
        const Bytes record = buildRecord({c.shape, c.text, c.extra, Bytes(40, 0)});
        for (std::uint32_t item : {5000u, 5000u + 65536u, 0xFFFF0000u | 5000u}) {
            HostRecord host(record);
            EXPECT_EQ(validity(host, item), c.expected) << static_cast<int>(c.shape) << " item " << item;
            std::uint8_t buffer[4] = {9, 9, 9, 9};
            EXPECT_EQ(releaseLibrary().setData(host.ctx(), item, 0, buffer, 4), c.expected);
            EXPECT_EQ(buffer[0], 9);
            EXPECT_EQ(host.record(), record);
            EXPECT_TRUE(host.hostBytesIntact());
        }
    }
}

TEST(Validity, FieldsBeyondRecordLengthAreNeverRead) {
    // Each record is one byte too short for a field its layout test needs; the
    // bytes behind recordLength would make the test pass if they were read.
    {
        Bytes record = buildRecord({Shape::Compact});
        HostRecord host(record);
        host.setRecordLength(315);  // byte 315 (textLength) lies outside
        EXPECT_EQ(validity(host), 0);
    }
    {
        Bytes record = buildRecord({Shape::Extended, Bytes(4, 't')});
        HostRecord host(record);
        host.setRecordLength(334 + 4 + 1);  // extraLength's second byte outside
        EXPECT_EQ(validity(host), 0);
        host.setRecordLength(334 + 4 + 2);
        EXPECT_EQ(validity(host), 1);
    }
    {
        HostRecord host(buildRecord({Shape::Compact}));
        host.setRecordLength(-5);
        EXPECT_EQ(validity(host), 0);
    }
}

TEST(HeaderPrefix, IsRemovedInPlaceKeepingTheTailAndLength) {
    const Bytes plain = buildRecord({Shape::Compact, Bytes{'a', 'b'}, {}, Bytes(300, 7)});
    const Bytes prefixed = withPrefix(plain, "HDR");
    const std::size_t n = prefixed.size();
    HostRecord host(prefixed);
    EXPECT_EQ(validity(host), 1);
    const Bytes after = host.record();
    EXPECT_EQ(host.recordLength(), static_cast<std::int32_t>(n));
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<long>(n - 128), prefixed.begin() + 128));
    EXPECT_TRUE(std::equal(after.end() - 128, after.end(), prefixed.end() - 128));
}

TEST(HeaderPrefix, OneRemovalPerLayoutTest) {
    const Bytes plain = buildRecord({Shape::Compact, {}, {}, Bytes(200, 1)});
    const Bytes twice = withPrefix(withPrefix(plain, "HDR"), "HDR");
    {
        // Item 5000 runs two tests and so removes both prefixes; the Compact test
        // ran while one prefix was still in front, the Extended one does not match.
        HostRecord host(twice);
        EXPECT_EQ(validity(host), 0);
        EXPECT_EQ(host.record(plain.size()), plain);
    }
    {
        // Any other item runs the dispatch's one test first: one prefix goes.
        HostRecord host(twice);
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), 1, 0, nullptr, 0), 0);
        EXPECT_EQ(host.record(plain.size() + 128), withPrefix(plain, "HDR"));
    }
}

TEST(HeaderPrefix, OnlyTheExactUpperCaseTextCounts) {
    const Bytes plain = buildRecord({Shape::Compact, {}, {}, Bytes(200, 1)});
    for (const char* head : {"hdr", "HDr", "HD\0", "XDR"}) {
        const Bytes record = withPrefix(plain, head);
        HostRecord host(record);
        EXPECT_EQ(validity(host), 0) << head;
        EXPECT_EQ(host.record(), record) << head;
    }
}

TEST(HeaderPrefix, RecordShorterThanThePrefixIsLeftAlone) {
    Bytes record(100, 0x55);
    std::memcpy(record.data(), "HDR", 3);
    HostRecord host(record);
    EXPECT_EQ(validity(host), 0);
    EXPECT_EQ(host.record(), record);
}

TEST(HeaderPrefix, OutOfMemoryShowsTheMessageAndLeavesTheRecord) {
    const Bytes plain = buildRecord({Shape::Compact, {}, {}, Bytes(200, 1)});
    const Bytes prefixed = withPrefix(plain, "HDR");
    const LoadedLibrary& lib = hookedLibrary();
    {
        // Item 5000: the first test cannot remove the prefix (message, answer 0),
        // the second removes it and finds a Compact record... which is not Extended.
        HostRecord host(prefixed);
        auto& faults = resetFaults(1);
        EXPECT_EQ(lib.getData(host.ctx(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0), 0);
        EXPECT_EQ(faults.messageBoxes, 1);
        EXPECT_EQ(faults.blocksOpen, 0);
        EXPECT_EQ(host.record(plain.size()), plain);
    }
}

TEST(HeaderPrefix, OutOfMemoryInTheSecondTestStillAnswersFromTheFirst) {
    // A doubly prefixed Compact record: test one removes a prefix, test two (with
    // its allocation failing) cannot remove the next. Neither sees a plain record.
    const Bytes plain = buildRecord({Shape::Compact, {}, {}, Bytes(200, 1)});
    HostRecord host(withPrefix(withPrefix(plain, "HDR"), "HDR"));
    auto& faults = resetFaults(2);
    EXPECT_EQ(hookedLibrary().getData(host.ctx(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0), 0);
    EXPECT_EQ(faults.messageBoxes, 1);
    EXPECT_EQ(faults.blocksOpen, 0);
    EXPECT_EQ(host.record(plain.size() + 128), withPrefix(plain, "HDR"));
}

std::int32_t recomputeChecksum(const LoadedLibrary& lib, HostRecord& host) {
    return lib.setData(host.ctx(), ECGPLUG_ITEM_CHECKSUM, 0, nullptr, 0);
}

TEST(Checksum, CoversOffset22UpToTotalLength) {
    struct Case { std::uint16_t totalLength; std::uint16_t expected; };
    Bytes record = buildRecord({Shape::Compact, {}, {}, Bytes(600, 0xFF)});
    // Byte 22 is the high byte of sectionLength (294 = 0x0126).
    const Case cases[] = {{0, 0}, {22, 0}, {23, 0x01}, {24, 0x01 + 0x26}};
    for (const Case& c : cases) {
        putBe16(record, 0, c.totalLength);
        HostRecord host(record);
        EXPECT_EQ(recomputeChecksum(releaseLibrary(), host), 1);
        EXPECT_EQ(getBe16(host.record(), 20), c.expected) << c.totalLength;
    }
    // A full record: the sum exceeds 65535 and keeps its low 16 bits; bytes at and
    // beyond totalLength and the first 22 bytes are not counted.
    putBe16(record, 0, static_cast<std::uint16_t>(record.size() - 10));
    record[5] = 0x99;
    HostRecord host(record);
    EXPECT_EQ(recomputeChecksum(releaseLibrary(), host), 1);
    std::uint32_t sum = 0;
    for (std::size_t i = 22; i < record.size() - 10; ++i) sum += record[i];
    ASSERT_GT(sum, 65535u);
    EXPECT_EQ(getBe16(host.record(), 20), static_cast<std::uint16_t>(sum));
}

TEST(Checksum, WorksOnRecordsOfNeitherLayoutButNotBeyondTheRecord) {
    Bytes record = buildRecord({Shape::Neither, {}, {}, Bytes(10, 3)});
    HostRecord neither(record);
    putBe16(record, 20, 0);
    EXPECT_EQ(recomputeChecksum(releaseLibrary(), neither), 1);
    EXPECT_EQ(getBe16(neither.record(), 20), expectedChecksum(record));

    Bytes longer = buildRecord({Shape::Compact});
    putBe16(longer, 0, static_cast<std::uint16_t>(longer.size() + 1));
    putBe16(longer, 20, 0x1234);
    HostRecord host(longer);
    EXPECT_EQ(recomputeChecksum(releaseLibrary(), host), 0);
    EXPECT_EQ(host.record(), longer);
}

TEST(Checksum, OutOfMemoryAnswersZeroSilently) {
    Bytes record = buildRecord({Shape::Compact, {}, {}, Bytes(50, 9)});
    putBe16(record, 20, 0xBEEF);
    HostRecord host(record);
    auto& faults = resetFaults(1);
    EXPECT_EQ(recomputeChecksum(hookedLibrary(), host), 0);
    EXPECT_EQ(faults.messageBoxes, 0);
    EXPECT_EQ(faults.blocksOpen, 0);
    EXPECT_EQ(host.record(), record);
    resetFaults();
    EXPECT_EQ(recomputeChecksum(hookedLibrary(), host), 1);
    EXPECT_EQ(getBe16(host.record(), 20), expectedChecksum(record));
}

}  // namespace
}  // namespace ecgtest
