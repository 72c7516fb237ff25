// A waveform section cut short at every length: the items and the decode answer
// only from what lies inside recordLength. The bytes behind recordLength are the
// rest of the real record, so a read past the end would show as a full answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/host_record.h"
#include "support/library.h"
#include "support/section_builder.h"

namespace ecgtest {
namespace {

std::int32_t boundedItem(HostRecord& host, std::uint32_t item, std::int32_t index, void* buffer, std::int32_t size) {
    return releaseLibrary().getData(host.ctx(), item, index, buffer, size);
}

std::int32_t boundedU16(HostRecord& host, std::uint32_t item, std::int32_t index = 0) {
    std::uint8_t buffer[2] = {0, 0};
    const std::int32_t result = boundedItem(host, item, index, buffer, 2);
    return result == 2 ? buffer[0] | (buffer[1] << 8) : -1;
}

// The spans are 100 plus the group number, so item 3712, which answers four times the span, shows
// which group was read: group 2 gives 408. Only two long groups are given, so groups 3 and 4 are
// absent at every length. The last mark's position equals the number of marks, which is why items
// 4077 and 4078 both expect 3.
SectionSpec boundsSpec() {
    SectionSpec spec;
    spec.spanBefore = 11;
    spec.spanAfter = 22;
    spec.group0 = GroupHead{0x0101, 100, {}};
    spec.longGroups = {GroupHead{0x0101, 101, {}}, GroupHead{0x0101, 102, {}}};
    spec.groupFive = GroupHead{0x0101, 105, {}};
    for (std::uint16_t i = 0; i < 6; ++i) spec.beats.push_back({static_cast<std::uint16_t>(40 * i + 20), 0});
    spec.marks = {{1, 1}, {2, 2}, {3, 3}};
    spec.referenceStream = codedStream(Bytes(30, 0));
    for (Bytes& lead : spec.leadStreams) lead = codedStream(Bytes(5, 0));
    return spec;
}

TEST(SectionBounds, EveryCutAnswersOnlyFromTheRecord) {
    const SectionSpec spec = boundsSpec();
    const SectionOffsets at = sectionOffsets(spec);
    for (Shape shape : {Shape::Compact, Shape::Extended}) {
        RecordSpec recordSpec{shape, Bytes(4, 't'), shape == Shape::Extended ? Bytes(6, 'e') : Bytes{},
                              buildSection(spec)};
        const Bytes record = buildRecord(recordSpec);
        const long start = static_cast<long>(sectionStart(recordSpec));
        const long table = start + at.beatTable;
        const long marksEnd = start + at.streams[0];
        const long spanSizes[6] = {14, 86, 86, -1, -1, 14};
        std::vector<std::uint8_t> waveBlock(ECGPLUG_WAVEBLOCK_SIZE, 0x33);
        for (long length = start; length <= static_cast<long>(record.size()); ++length) {
            HostRecord host(record);
            host.setRecordLength(static_cast<std::int32_t>(length));
            host.setWaveBlock(waveBlock.data());
            const std::string cut = "shape " + std::to_string(static_cast<int>(shape)) + " length " +
                                    std::to_string(length - start);
            EXPECT_EQ(boundedU16(host, 3723), length >= start + 84 ? 11 : -1) << cut;
            EXPECT_EQ(boundedU16(host, 3724), length >= start + 86 ? 22 : -1) << cut;
            EXPECT_EQ(boundedU16(host, 3725), length >= start + 100 ? 0 : -1) << cut;
            for (std::int32_t g = 0; g < 6; ++g) {
                const long size = spanSizes[g];
                const bool inside = size > 0 && length >= start + at.groups[static_cast<std::size_t>(g)] + size;
                EXPECT_EQ(boundedU16(host, 3712, g), inside ? 4 * (100 + g) : -1) << cut << " group " << g;
            }
            const bool tableFound = length >= table + 2;
            const long wholeEntries = std::min<long>(6, std::max<long>(0, (length - table) / 3));
            EXPECT_EQ(boundedU16(host, 3717), tableFound ? wholeEntries : -1) << cut;
            EXPECT_EQ(boundedItem(host, 3718, 0, nullptr, 0), tableFound ? 2 * wholeEntries : 0) << cut;
            EXPECT_EQ(boundedU16(host, 4077), length >= marksEnd ? 3 : -1) << cut;
            EXPECT_EQ(boundedU16(host, 4078, 2), length >= marksEnd ? 3 : -1) << cut;
            const bool whole = length >= start + at.end;
            std::uint8_t buffer[1] = {0};
            EXPECT_EQ(boundedItem(host, ECGPLUG_ITEM_DECODE, 0, buffer, ECGPLUG_WAVEBLOCK_SIZE),
                      whole ? ECGPLUG_WAVEBLOCK_SIZE : 0) << cut;
            if (!whole) {
                ASSERT_TRUE(std::all_of(waveBlock.begin(), waveBlock.end(), [](std::uint8_t b) { return b == 0x33; }))
                    << cut;
            }
        }
    }
}

}  // namespace
}  // namespace ecgtest
