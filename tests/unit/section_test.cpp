// The waveform section's locators and scans, straight from the internal functions.
#include <gtest/gtest.h>

#include "support/host_record.h"
#include "support/section_builder.h"
#include "record/layout.h"
#include "wave/section.h"

namespace ecgtest {
namespace {

using ecgplug::kNoSection;

// Each lookup with a view of its own, as each call of an export makes one.
std::int64_t sectionOf(RecordContext* ctx) {
    ecgplug::RecordView view = ecgplug::viewRecord(ctx);
    return ecgplug::sectionStart(view);
}

std::ptrdiff_t groupOffset(HostRecord& host, std::int32_t group) {
    ecgplug::RecordView view = ecgplug::viewRecord(host.ctx());
    const std::uint8_t* p = ecgplug::locateGroup(view, group);
    return p == nullptr ? -1 : p - host.bytes();
}

std::ptrdiff_t beatTableOffset(HostRecord& host) {
    ecgplug::RecordView view = ecgplug::viewRecord(host.ctx());
    const std::uint8_t* p = ecgplug::locateBeatTable(view);
    return p == nullptr ? -1 : p - host.bytes();
}

GroupHead group(std::uint16_t tag = 0x0101) { return GroupHead{tag, 0, {}}; }

TEST(GroupChain, ExamplesOfPresentAndAbsentGroups) {
    struct Case {
        const char* what;
        SectionSpec spec;
        std::array<long, 6> groups;  // section offsets, -1 for absent
        long beatTable;
    };
    SectionSpec fourWithout;
    fourWithout.longGroups = {group(), group(), group(), group()};
    fourWithout.longGroupsEnd = 0x1234;  // after four groups this word is not looked at
    SectionSpec fourWith = fourWithout;
    fourWith.groupFive = group();
    SectionSpec twoWith;
    twoWith.longGroups = {group(), group()};
    twoWith.groupFive = group();
    SectionSpec fiveAlone;
    fiveAlone.groupFive = group();
    SectionSpec zeroMarked;
    zeroMarked.group0.tag = 0xFFFF;  // group 0's first word is never tested
    SectionSpec shortListUntested = twoWith;
    shortListUntested.shortListEnd = 0x4242;  // skipped without a test behind group 5
    const Case cases[] = {
        {"no long groups", SectionSpec{}, {86, -1, -1, -1, -1, -1}, 104},
        {"group 5 alone", fiveAlone, {86, -1, -1, -1, -1, 102}, 118},
        {"two and group 5", twoWith, {86, 100, 186, -1, -1, 274}, 290},
        {"four, no group 5", fourWithout, {86, 100, 186, 272, 358, -1}, 448},
        {"four and group 5", fourWith, {86, 100, 186, 272, 358, 446}, 462},
        {"group 0 marked", zeroMarked, {86, -1, -1, -1, -1, -1}, 104},
        {"short list marker", shortListUntested, {86, 100, 186, -1, -1, 274}, 290},
    };
    for (const Case& c : cases) {
        for (Shape shape : {Shape::Compact, Shape::Extended}) {
            const Bytes text{'a', 'b', 'c'};
            RecordSpec spec{shape, text, shape == Shape::Extended ? Bytes(7, 'e') : Bytes{}, buildSection(c.spec)};
            const long start = static_cast<long>(sectionStart(spec));
            HostRecord host(buildRecord(spec));
            for (std::int32_t g = 0; g < 6; ++g) {
                const long expected = c.groups[static_cast<std::size_t>(g)];
                EXPECT_EQ(groupOffset(host, g), expected < 0 ? -1 : start + expected) << c.what << " group " << g;
            }
            EXPECT_EQ(groupOffset(host, 6), -1) << c.what;
            EXPECT_EQ(groupOffset(host, -1), -1) << c.what;
            EXPECT_EQ(beatTableOffset(host), start + c.beatTable) << c.what;
            EXPECT_EQ(sectionOffsets(c.spec).beatTable, c.beatTable) << c.what;  // the builder agrees
        }
    }
}

TEST(GroupChain, ALongGroupNeedsEveryGroupBeforeIt) {
    // Group 2 is missing (its first word is the marker); whatever lies where
    // group 3 would be does not bring it back.
    SectionSpec spec;
    spec.longGroups = {group()};
    Bytes section = buildSection(spec);
    section.resize(400, 0x11);
    HostRecord host(buildRecord({Shape::Compact, {}, {}, section}));
    EXPECT_EQ(groupOffset(host, 1), 316 + 100);
    EXPECT_EQ(groupOffset(host, 2), -1);
    EXPECT_EQ(groupOffset(host, 3), -1);
}

TEST(GroupChain, NeitherLayoutHasNoSection) {
    HostRecord host(buildRecord({Shape::Neither, {}, {}, buildSection({})}));
    EXPECT_EQ(sectionOf(host.ctx()), kNoSection);
    EXPECT_EQ(groupOffset(host, 0), -1);
    EXPECT_EQ(beatTableOffset(host), -1);
}

Bytes concat(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

// An Extended record which, behind a prefix announcing sectionLength 394, also
// reads as Compact: its byte 187 becomes the Compact text length, 100.
Bytes compactBehindPrefix(const Bytes& extended) {
    Bytes plain = extended;
    plain[187] = 100;
    return plain;
}

TEST(FindSection, TheExtendedStartWinsWhenBothTestsPass) {
    SectionSpec section;
    section.group0.span = 0x5151;
    {
        // Both tests pass on the same bytes: the starts coincide.
        HostRecord host(buildWaveRecord(section, Shape::Both));
        EXPECT_EQ(sectionOf(host.ctx()), 336);
    }
    // Two prefixes: the Compact test sees the record behind the first, which puts
    // block 3 at 416; the Extended test sees the plain record, block 3 at 336.
    const Bytes plain = compactBehindPrefix(buildWaveRecord(section, Shape::Extended));
    const Bytes twoStarts = concat(hdrPrefix(0), concat(hdrPrefix(394), plain));
    {
        // The first test of a lookup removes one prefix and passes.
        HostRecord host(twoStarts);
        EXPECT_EQ(ecgplug::isCompactLayout(host.ctx()), 1);
    }
    {
        HostRecord host(twoStarts);
        EXPECT_EQ(sectionOf(host.ctx()), 336);
        EXPECT_EQ(host.record(plain.size()), plain);
    }
    {
        HostRecord host(twoStarts);
        EXPECT_EQ(groupOffset(host, 0), 336 + 86);
        EXPECT_EQ(host.bytes()[336 + 86 + 2], 0x51);
    }
}

TEST(ScanPositionTable, StopsAtTheMarkerTheLimitOrTheRecordsEnd) {
    SectionSpec spec;
    for (std::uint16_t i = 0; i < 10; ++i) spec.beats.push_back({static_cast<std::uint16_t>(i * 100), 1});
    const Bytes record = buildWaveRecord(spec);
    const long table = 316 + sectionOffsets(spec).beatTable;
    HostRecord host(record);
    struct Case { std::int32_t limit; std::int32_t entries; bool marked; };
    const Case cases[] = {{11, 10, true}, {10, 10, false}, {3, 3, false}, {0, 0, false}};
    for (const Case& c : cases) {
        const ecgplug::TableScan scan = ecgplug::scanPositionTable(host.ctx(), table, c.limit);
        EXPECT_EQ(scan.entries, c.entries) << c.limit;
        EXPECT_EQ(scan.marked, c.marked) << c.limit;
    }
    // Cut inside entry 4: four whole entries, no marker; cut inside the marker: no marker.
    for (long cut : {table + 13, table + 14, table + 12}) {
        host.setRecordLength(static_cast<std::int32_t>(cut));
        const ecgplug::TableScan scan = ecgplug::scanPositionTable(host.ctx(), table, 2000);
        EXPECT_EQ(scan.entries, 4) << cut;
        EXPECT_FALSE(scan.marked) << cut;
    }
    host.setRecordLength(static_cast<std::int32_t>(table + 31));
    EXPECT_EQ(ecgplug::scanPositionTable(host.ctx(), table, 2000).entries, 10);
    EXPECT_FALSE(ecgplug::scanPositionTable(host.ctx(), table, 2000).marked);
    host.setRecordLength(static_cast<std::int32_t>(table + 32));
    EXPECT_TRUE(ecgplug::scanPositionTable(host.ctx(), table, 2000).marked);
}

TEST(StreamAt, TakesOnlyWholeStreamsWithinTheirLimits) {
    Bytes record = buildWaveRecord({});
    const long at = static_cast<long>(record.size());
    record.resize(record.size() + 20, 0);
    HostRecord host(record);
    struct Case { std::uint16_t length; std::uint16_t limit; std::uint16_t expected; };
    const Case cases[] = {
        {2, 5000, 2}, {20, 5000, 20}, {21, 5000, 0},  // 21 runs one byte past the end
        {1, 5000, 0}, {0, 5000, 0},                    // below the length field itself
        {20, 19, 0}, {20, 20, 20},
    };
    for (const Case& c : cases) {
        putBe16(record, static_cast<std::size_t>(at), c.length);
        HostRecord h(record, 255, 0x00);
        const ecgplug::StreamSpan span = ecgplug::streamAt(h.ctx(), at, c.limit);
        EXPECT_EQ(span.length, c.expected) << c.length << " limit " << c.limit;
        EXPECT_EQ(span.bytes == nullptr, c.expected == 0);
    }
    // The length field itself past the end.
    host.setRecordLength(static_cast<std::int32_t>(at + 1));
    EXPECT_EQ(ecgplug::streamAt(host.ctx(), at, 5000).bytes, nullptr);
}

}  // namespace
}  // namespace ecgtest
