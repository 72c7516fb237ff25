// Items of the waveform section (header groups, section values, beat and mark
// tables) through efGetData, in both layouts.
#include <gtest/gtest.h>

#include <vector>

#include "read_items.h"
#include "support/host_record.h"
#include "support/library.h"
#include "support/section_builder.h"

namespace ecgtest {
namespace {

// A null buffer with size 0 asks for the number of bytes the item would deliver, and the tests use
// it that way before they fetch the values.
std::int32_t getItem(HostRecord& host, std::uint32_t item, std::int32_t index, void* buffer, std::int32_t size) {
    return releaseLibrary().getData(host.ctx(), item, index, buffer, size);
}

// One u16 item: its answer and the value it delivered (0x5A5A when none).
struct U16Answer {
    std::int32_t result;
    std::uint16_t value;
};

U16Answer getU16(HostRecord& host, std::uint32_t item, std::int32_t index = 0) {
    std::uint8_t buffer[2] = {0x5A, 0x5A};
    const std::int32_t result = getItem(host, item, index, buffer, 2);
    return {result, static_cast<std::uint16_t>(buffer[0] | (buffer[1] << 8))};
}

// Asks for exactly count values. The two spare bytes behind them hold 0x5A, and the first of them
// is checked so that a write past the requested size is noticed.
std::vector<std::uint16_t> getU16s(HostRecord& host, std::uint32_t item, std::int32_t count) {
    std::vector<std::uint8_t> buffer(2 * static_cast<std::size_t>(count) + 2, 0x5A);
    EXPECT_EQ(getItem(host, item, 0, buffer.data(), 2 * count), 2 * count) << item;
    EXPECT_EQ(buffer[2 * static_cast<std::size_t>(count)], 0x5A) << item << ": wrote past the values";
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        values.push_back(static_cast<std::uint16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8)));
    return values;
}

GroupHead head(std::uint16_t span, std::array<std::uint16_t, 5> points) { return GroupHead{0x0101, span, points}; }

// The numbers are chosen so that results leave the 16-bit range or turn negative: a span of 16384
// times 4 is 65536 and comes out as 0. Two long groups and group five are present, so the valid
// indexes are 0, 1, 2 and 5.
SectionSpec groupsSpec() {
    SectionSpec spec;
    spec.spanBefore = 1234;
    spec.spanAfter = 4321;
    spec.group0 = head(20000, {10, 7, 30, 5, 100});
    spec.longGroups = {head(1, {100, 150, 90, 200, 80}), head(16384, {0, 65535, 1, 0, 65535})};
    spec.groupFive = head(0xFFFF, {1, 2, 3, 4, 5});
    return spec;
}

TEST(HeaderGroupItems, ValuesOfEachGroup) {
    // The five values belong to items 3712 to 3716. The first is the span times 4, and the others
    // are doubled differences: points 1 and 2 are taken from point 0, points 3 and 4 from point 2.
    // Group 1 with 100, 150, 90, 200, 80 gives 2 x 50 = 100, 2 x -10 = -20, 2 x 110 = 220 and 2 x
    // -10 = -20.
    struct Case { std::int32_t index; std::uint16_t values[5]; };
    const Case cases[] = {
        // span x 4 kept to 16 bits (80000 -> 14464); 2 x (7 - 10) = -6 -> 65530.
        {0, {14464, 65530, 40, static_cast<std::uint16_t>(2 * (5 - 30)), 140}},
        {1, {4, 100, static_cast<std::uint16_t>(-20), 220, static_cast<std::uint16_t>(-20)}},
        {2, {0, static_cast<std::uint16_t>(2 * 65535), 2, static_cast<std::uint16_t>(-2), static_cast<std::uint16_t>(2 * 65534)}},
        {5, {static_cast<std::uint16_t>(4 * 0xFFFF), 2, 4, 2, 4}},
    };
    for (Shape shape : kLayouts) {
        HostRecord host(buildWaveRecord(groupsSpec(), shape, Bytes(5, 't'), Bytes(3, 'e')));
        for (const Case& c : cases) {
            for (std::uint32_t item = 3712; item <= 3716; ++item) {
                EXPECT_EQ(getItem(host, item, c.index, nullptr, 0), 2);
                const U16Answer answer = getU16(host, item, c.index);
                EXPECT_EQ(answer.result, 2) << item << " group " << c.index;
                EXPECT_EQ(answer.value, c.values[item - 3712]) << item << " group " << c.index;
            }
        }
        // Group 0's points, whatever the index.
        const std::uint16_t points[5] = {10, 7, 30, 5, 100};
        // Index 3 names an absent group and would get no answer from items 3712 to 3716. These
        // five ignore it and deliver the stored points, neither doubled nor subtracted.
        for (std::uint32_t item = 3725; item <= 3729; ++item) {
            EXPECT_EQ(getItem(host, item, 3, nullptr, 0), 2);
            const U16Answer answer = getU16(host, item, 3);
            EXPECT_EQ(answer.result, 2);
            EXPECT_EQ(answer.value, points[item - 3725]) << item;
        }
    }
}

TEST(HeaderGroupItems, AbsentGroupsShortBuffersAndNoSection) {
    for (Shape shape : kLayouts) {
        HostRecord host(buildWaveRecord(groupsSpec(), shape));
        // 0x10000 would turn into group 0 if the index were cut to 16 bits, so this value shows
        // that the whole index is tested.
        for (std::int32_t index : {3, 4, 6, -1, 0x10000}) {
            // Two long groups: 3 and 4 are absent; 6 and -1 are no group at all.
            EXPECT_EQ(getItem(host, 3712, index, nullptr, 0), 0) << index;
            EXPECT_EQ(getU16(host, 3713, index).result, 0) << index;
            EXPECT_EQ(getU16(host, 3713, index).value, 0x5A5A) << index;
        }
        std::uint8_t buffer[2] = {0x5A, 0x5A};
        // One byte is too little for a 16-bit value. The item must then answer 0 and leave even
        // that byte alone, not deliver half a value.
        for (std::uint32_t item : {3712u, 3716u, 3725u, 3729u, 3721u, 3723u, 3724u}) {
            EXPECT_EQ(getItem(host, item, 0, buffer, 1), 0) << item;
            EXPECT_EQ(buffer[0], 0x5A) << item;
        }
    }
    // The section itself is complete here, but without a layout its start cannot be found. Size
    // queries and fetches must therefore both answer 0.
    HostRecord neither(buildRecord({Shape::Neither, {}, {}, buildSection(groupsSpec())}));
    for (std::uint32_t item : {3712u, 3715u, 3725u, 3721u, 3723u, 3724u, 3717u, 3718u, 3719u, 4077u, 4078u, 4079u}) {
        EXPECT_EQ(getItem(neither, item, 0, nullptr, 0), 0) << item;
        EXPECT_EQ(getU16(neither, item).result, 0) << item;
    }
}

TEST(HeaderGroupItems, GroupChainSeenThroughItem3712) {
    // Each group's span is its number + 1, so item 3712 tells which group answered.
    struct Case { std::size_t longGroups; bool groupFive; std::uint16_t longEnd; };
    // The cases cover a chain without long groups, one that stops after two and one with all four.
    // With four, longGroupsEnd is 0x0404 instead of 0xFFFF, and the groups and the beat table must
    // still be found.
    const Case cases[] = {{0, false, 0xFFFF}, {2, true, 0xFFFF}, {4, false, 0x0404}, {4, true, 0x0404}};
    for (const Case& c : cases) {
        SectionSpec spec;
        spec.group0 = head(1, {});
        spec.group0.tag = 0xFFFF;  // never tested
        for (std::size_t k = 1; k <= c.longGroups; ++k) spec.longGroups.push_back(head(static_cast<std::uint16_t>(k + 1), {}));
        if (c.groupFive) spec.groupFive = head(6, {});
        spec.longGroupsEnd = c.longEnd;
        spec.beats = {{100, 0}};
        for (Shape shape : kLayouts) {
            HostRecord host(buildWaveRecord(spec, shape));
            for (std::int32_t g = 0; g <= 5; ++g) {
                const bool present = g == 0 || (g <= 4 && static_cast<std::size_t>(g) <= c.longGroups) ||
                                     (g == 5 && c.groupFive);
                const U16Answer answer = getU16(host, 3712, g);
                EXPECT_EQ(answer.result, present ? 2 : 0) << c.longGroups << " group " << g;
                if (present) {
                    EXPECT_EQ(answer.value, 4 * (g + 1)) << c.longGroups << " group " << g;
                }
            }
            // The beat table is found behind the chain: its one position is 100.
            EXPECT_EQ(getU16s(host, 3719, 1), std::vector<std::uint16_t>{400}) << c.longGroups;
        }
    }
}

TEST(SectionValueItems, SpansAndTheRate) {
    for (Shape shape : kLayouts) {
        HostRecord host(buildWaveRecord(groupsSpec(), shape, Bytes(9, 't')));
        EXPECT_EQ(getItem(host, 3721, 0, nullptr, 0), 2);
        // groupsSpec sets nothing to 500, so this value does not come from the fields it fills in.
        // The two spans below are delivered as stored, unlike a group's span, which is multiplied
        // by 4.
        EXPECT_EQ(getU16(host, 3721).value, 500);
        EXPECT_EQ(getU16(host, 3723).value, 1234);
        EXPECT_EQ(getU16(host, 3724).value, 4321);
        EXPECT_EQ(getU16(host, 3724).result, 2);
    }
}

// Entry 0 is position 3 with type 0x5B, entry 1 is position 20 with type 0x80. The type wraps at
// 256 and its step is odd, so a long table runs through all type values and thus all the bits that
// the items mask or shift. The positions stay below 65536 even for 2100 entries. TableLimits uses
// the same entries as marks.
std::vector<PositionEntry> beatEntries(std::size_t count) {
    std::vector<PositionEntry> beats;
    for (std::size_t i = 0; i < count; ++i)
        beats.push_back({static_cast<std::uint16_t>(17 * i + 3), static_cast<std::uint8_t>(0x5B + 37 * i)});
    return beats;
}

// P(j) of item 3719 for an entry.
std::uint16_t beatPoint(const PositionEntry& e) { return static_cast<std::uint16_t>(4 * e.position + 2 * ((e.type >> 4) & 3)); }

// Mirrors item 3719: value 0 is the first position times 4, and each later value is the distance
// between two neighbouring points, kept to 16 bits. A count below the number of entries gives the
// shortened list that the Compact layout delivers.
std::vector<std::uint16_t> expectedDistances(const std::vector<PositionEntry>& beats, std::size_t count) {
    std::vector<std::uint16_t> values;
    for (std::size_t k = 0; k < count; ++k) {
        values.push_back(k == 0 ? static_cast<std::uint16_t>(4 * beats[0].position)
                                : static_cast<std::uint16_t>(beatPoint(beats[k]) - beatPoint(beats[k - 1])));
    }
    return values;
}

TEST(BeatTableItems, ThreeEntries) {
    SectionSpec spec;
    spec.beats = {{100, 0xFF}, {350, 0x38}, {349, 0x27}};
    for (Shape shape : kLayouts) {
        HostRecord host(buildWaveRecord(spec, shape));
        EXPECT_EQ(getItem(host, 3717, 0, nullptr, 0), 2);
        EXPECT_EQ(getU16(host, 3717).value, 3);
        EXPECT_EQ(getItem(host, 3718, 0, nullptr, 0), 6);
        // Item 3718 keeps the type bits of 0x87 only: 0xFF becomes 0x87, 0x38 becomes 0 and 0x27
        // becomes 7. The dropped bits 4 and 5 are the ones that item 3719 adds to the points.
        EXPECT_EQ(getU16s(host, 3718, 3), (std::vector<std::uint16_t>{0x87, 0x00, 0x07}));
        // Value 0 is 4 x 100 without the type bits; P = 406, 1406, 1400 for the
        // differences, which take them in.
        EXPECT_EQ(getItem(host, 3719, 0, nullptr, 0), 6);
        EXPECT_EQ(getU16s(host, 3719, 3), (std::vector<std::uint16_t>{400, 1000, static_cast<std::uint16_t>(-6)}));
        std::uint8_t buffer[6] = {};
        // Three values need 6 bytes. With 5 the items answer 0 and do not deliver the two values
        // that would fit.
        EXPECT_EQ(getItem(host, 3718, 0, buffer, 5), 0);
        EXPECT_EQ(getItem(host, 3719, 0, buffer, 5), 0);
        EXPECT_EQ(getItem(host, 3717, 0, buffer, 1), 0);
    }
}

TEST(BeatTableItems, EmptyTable) {
    for (Shape shape : kLayouts) {
        HostRecord host(buildWaveRecord({}, shape));
        // A found but empty table has a count, which is 0 and takes 2 bytes. The lists of types
        // and distances have nothing to deliver and answer 0 bytes, which looks the same as a
        // missing table.
        EXPECT_EQ(getU16(host, 3717).value, 0);
        EXPECT_EQ(getU16(host, 3717).result, 2);
        for (std::uint32_t item : {3718u, 3719u}) {
            EXPECT_EQ(getItem(host, item, 0, nullptr, 0), 0);
            const U16Answer answer = getU16(host, item);
            EXPECT_EQ(answer.result, 0);
            EXPECT_EQ(answer.value, 0x5A5A);
        }
        EXPECT_EQ(getU16(host, 4077).value, 0);
    }
}

TEST(BeatTableItems, SixHundredEntriesCountedPerLimit) {
    SectionSpec spec;
    spec.beats = beatEntries(600);
    spec.marks = {{5, 1}};
    for (Shape shape : kLayouts) {
        HostRecord host(buildWaveRecord(spec, shape));
        // Only the distances have a lower limit in the Compact layout, 512 values or 1024 bytes.
        // The count and the types cover all 600 entries in both layouts.
        const std::int32_t distances = shape == Shape::Compact ? 512 : 600;
        EXPECT_EQ(getU16(host, 3717).value, 600);
        EXPECT_EQ(getItem(host, 3718, 0, nullptr, 0), 1200);
        EXPECT_EQ(getItem(host, 3719, 0, nullptr, 0), 2 * distances);
        std::vector<std::uint16_t> types;
        for (const PositionEntry& e : spec.beats) types.push_back(e.type & 0x87);
        EXPECT_EQ(getU16s(host, 3718, 600), types);
        EXPECT_EQ(getU16s(host, 3719, distances), expectedDistances(spec.beats, static_cast<std::size_t>(distances)));
        // The mark table lies behind a marker that is not within 256 positions.
        for (std::uint32_t item : {4077u, 4078u, 4079u}) EXPECT_EQ(getU16(host, item).result, 0) << item;
    }
}

TEST(BeatTableItems, CountStopsAt2000WithoutAMarker) {
    SectionSpec spec;
    spec.beats = beatEntries(2100);
    for (Shape shape : kLayouts) {
        HostRecord host(buildWaveRecord(spec, shape));
        // The scan for the end gives up after 2000 entries, so the last 100 are neither counted
        // nor listed. The Compact limit of 512 distances still applies on top of that.
        EXPECT_EQ(getU16(host, 3717).value, 2000);
        EXPECT_EQ(getItem(host, 3718, 0, nullptr, 0), 4000);
        EXPECT_EQ(getItem(host, 3719, 0, nullptr, 0), shape == Shape::Compact ? 1024 : 4000);
    }
}

TEST(MarkTableItems, CountsPositionsTypesAndBounds) {
    SectionSpec spec;
    spec.beats = beatEntries(4);
    // Position 0xFFFE and the entry of all zeros are ordinary marks. Neither may end the table
    // early, or the count below would not reach 5.
    spec.marks = {{10, 0x01}, {2000, 0x82}, {0xFFFE, 0xFF}, {0, 0}, {77, 0x40}};
    for (Shape shape : kLayouts) {
        HostRecord host(buildWaveRecord(spec, shape));
        EXPECT_EQ(getItem(host, 4077, 0, nullptr, 0), 2);
        EXPECT_EQ(getItem(host, 4078, 0, nullptr, 0), 2);
        EXPECT_EQ(getItem(host, 4079, 0, nullptr, 0), 1);
        EXPECT_EQ(getU16(host, 4077).value, 5);
        for (std::int32_t j = 0; j < 5; ++j) {
            // Mark positions come back as stored, without the factor 4 that item 3719 applies to
            // beats.
            EXPECT_EQ(getU16(host, 4078, j).value, spec.marks[static_cast<std::size_t>(j)].position) << j;
            std::uint8_t type[2] = {0x5A, 0x5A};
            EXPECT_EQ(getItem(host, 4079, j, type, 1), 1) << j;
            // The type is delivered whole, so 0xFF stays 0xFF, while item 3718 would mask it to
            // 0x87. It is a single byte, and the second one in the buffer must stay untouched.
            EXPECT_EQ(type[0], spec.marks[static_cast<std::size_t>(j)].type) << j;
            EXPECT_EQ(type[1], 0x5A);
        }
        // With five marks the valid indexes are 0 to 4, so 5 is the first one behind the table.
        for (std::int32_t j : {5, -1, 1000}) {
            EXPECT_EQ(getU16(host, 4078, j).result, 0) << j;
            EXPECT_EQ(getU16(host, 4079, j).result, 0) << j;
        }
        std::uint8_t buffer[2] = {0x5A, 0x5A};
        EXPECT_EQ(getItem(host, 4077, 0, buffer, 1), 0);
        // Size 0 together with a real buffer is a buffer that is too short, not a size query, so
        // the answer is 0 and not 1.
        EXPECT_EQ(getItem(host, 4079, 0, buffer, 0), 0);
        EXPECT_EQ(buffer[0], 0x5A);
    }
}

TEST(MarkTableItems, TableLimits) {
    struct Case { std::size_t beats; std::size_t marks; std::int32_t count; };
    // 255 beats and 511 marks are the most whose markers the scans reach.
    const Case cases[] = {{255, 511, 511}, {256, 3, 0}, {0, 512, 0}, {255, 0, 0}};
    for (const Case& c : cases) {
        SectionSpec spec;
        spec.beats = beatEntries(c.beats);
        spec.marks = beatEntries(c.marks);
        HostRecord host(buildWaveRecord(spec, Shape::Extended));
        const U16Answer answer = getU16(host, 4077);
        // A count of 0 has two meanings in the cases. With marks in the spec the table was out of
        // reach and the item answers nothing; without marks it was found empty and answers 2 bytes
        // holding 0.
        EXPECT_EQ(answer.result, c.count == 0 && c.marks != 0 ? 0 : 2) << c.beats << "/" << c.marks;
        if (answer.result == 2) {
            EXPECT_EQ(answer.value, c.count) << c.beats << "/" << c.marks;
        }
    }
}

TEST(SectionItems, BothLayoutsAndStartsThatDiffer) {
    // Four prefixes, and every layout test removes one: efGetData's own test
    // takes the first. Block 3 is then located by the Compact rule on record 2
    // (two prefixes left: block 3 at 356); the section is found by both tests,
    // on record 3 (both layouts, block 3 at 416) and on the plain record 4
    // (Extended, block 3 at 336), whose start wins.
    SectionSpec section;
    section.spanBefore = 0x1E1E;
    section.group0 = head(0x0707, {0x1111, 0, 0, 0, 0});
    Bytes plain = buildWaveRecord(section, Shape::Extended);
    plain[59] = 40;                           // record 2's Compact text length: 334 = 40 + 294
    plain[187] = 100;                         // record 3's Compact text length: 394 = 100 + 294
    plain[205] = 0;                           // record 3's Extended text length...
    putBe16(plain, 206, 80);                  // ...and extraLength: 394 = 0 + 80 + 314
    putBe16(plain, 356 + 82 - 256, 0x2323);   // record 2's spanBefore
    putBe16(plain, 356 + 84 - 256, 0x2424);   // record 2's spanAfter
    Bytes record = hdrPrefix(0);
    for (const Bytes& p : {hdrPrefix(0), hdrPrefix(334), hdrPrefix(394)}) record.insert(record.end(), p.begin(), p.end());
    record.insert(record.end(), plain.begin(), plain.end());

    HostRecord spans(record);
    EXPECT_EQ(getU16(spans, 3723).value, 0x2323);
    HostRecord after(record);
    EXPECT_EQ(getU16(after, 3724).value, 0x2424);
    HostRecord groups(record);
    EXPECT_EQ(getU16(groups, 3725).value, 0x1111);
    EXPECT_EQ(groups.record(plain.size()), plain);  // all four prefixes gone
    HostRecord span(record);
    EXPECT_EQ(getU16(span, 3712, 0).value, 4 * 0x0707);
}

}  // namespace
}  // namespace ecgtest
