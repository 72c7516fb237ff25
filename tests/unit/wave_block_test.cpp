// The WaveBlock as the decode fills it and as the accessors read it, with
// synthetic decode results so that every cell's destination is visible.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/host_record.h"
#include "wave/wave_block.h"

namespace ecgtest {
namespace {

using ecgplug::ReferenceBuffer;

// Fill byte for the block before decoding. Finding it again behind the last lead area shows that
// nothing was written there.
constexpr std::uint8_t kUntouched = 0xAB;

// At one row, neighbouring leads differ by 1000, so a swapped lead shows up: row 0 is -4000 for
// lead 0 (cell 4) and -15000 for lead 11 (cell 15). High row numbers wrap in the cast to 16 bits;
// 7 is odd, so samples within a lead still stay distinct.
std::int16_t rhythmCell(std::int32_t row, int cell) { return static_cast<std::int16_t>(row * 7 - cell * 1000); }
// Runs from -9000 at i = 0 to 12597 at i = 7199, so it fits 16 bits without wrapping and no two
// samples are equal.
std::int16_t referenceSample(int i) { return static_cast<std::int16_t>(3 * i - 9000); }

// Copies the bytes instead of casting the pointer, because the block is a plain byte buffer and a
// cast would break the alignment and aliasing rules.
std::int32_t loadInt32(const std::uint8_t* p) {
    std::int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::int16_t loadInt16(const std::uint8_t* p) {
    std::int16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The block as a decode of rowCount rows leaves it: the core's twelve lead
// areas in rhythmArea (lead k's sample r is rhythmCell(r, 4 + k)), then the
// directory and the reference area.
struct FilledBlock {
    // The explicit constructor call picks size and fill value; braces around the two numbers would
    // ask for a list of two elements.
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(ECGPLUG_WAVEBLOCK_SIZE, kUntouched);
    ReferenceBuffer reference{};

    explicit FilledBlock(std::uint16_t rowCount) {
        std::int16_t* leads = ecgplug::rhythmArea(block.data());
        for (int k = 0; k < 12; ++k)
            for (std::int32_t r = 0; r < rowCount; ++r) {
                const std::int16_t sample = rhythmCell(r, 4 + k);
                // Leads lie one behind the other without gaps, so lead k starts rowCount * k
                // samples into the area. A fixed stride of 5000 would be wrong for other row
                // counts.
                std::memcpy(leads + std::size_t{rowCount} * static_cast<std::size_t>(k) + static_cast<std::size_t>(r),
                            &sample, sizeof sample);
            }
        // Two more than the 14400 bytes the 7200 samples take; the directory is expected to state
        // 14400.
        reference.byteCount = 14402;
        for (int i = 0; i < 7200; ++i) reference.samples[i] = referenceSample(i);
        ecgplug::fillWaveBlockDirectory(block.data(), reference, rowCount);
    }
};

// The directory is 13 pairs of byte length and offset, 8 bytes each, which puts the reference area
// at 104. Entry 0 is the reference and entry 1 + k is lead k. The leads follow at 104 + 14400 =
// 14504.
TEST(FillWaveBlockDirectory, DirectoryAreasAndTheUntouchedRest) {
    FilledBlock filled(5000);
    const std::uint8_t* block = filled.block.data();
    EXPECT_EQ(loadInt32(block), 14400);
    EXPECT_EQ(loadInt32(block + 4), 104);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(loadInt32(block + 8 + 8 * k), 10000) << k;
        EXPECT_EQ(loadInt32(block + 12 + 8 * k), 14504 + 10000 * k) << k;
    }
    for (int i = 0; i < 7200; ++i) ASSERT_EQ(loadInt16(block + 104 + 2 * i), referenceSample(i)) << i;
    for (int k = 0; k < 12; ++k)
        for (std::int32_t r = 0; r < 5000; ++r)
            ASSERT_EQ(loadInt16(block + 14504 + 10000 * k + 2 * r), rhythmCell(r, 4 + k)) << k << " row " << r;
    for (std::size_t i = ECGPLUG_WAVEBLOCK_USED; i < filled.block.size(); ++i) ASSERT_EQ(block[i], kUntouched) << i;
}

// Only the lead areas scale; the reference area keeps its 14400 bytes. With 7 rows a lead takes 14
// bytes, lead 11 starts at 14504 + 154 = 14658, and the untouched rest begins at 14672.
TEST(FillWaveBlockDirectory, TheAreasFollowTheRowCount) {
    // Row counts that are not a multiple of the eight rows spread at a time, too.
    for (std::uint16_t rows : {std::uint16_t{12000}, std::uint16_t{4997}, std::uint16_t{7}, std::uint16_t{1}}) {
        FilledBlock filled(rows);
        const std::uint8_t* block = filled.block.data();
        const std::size_t leadBytes = 2 * std::size_t{rows};
        for (int k = 0; k < 12; ++k) {
            const std::size_t offset = 14504 + leadBytes * static_cast<std::size_t>(k);
            EXPECT_EQ(loadInt32(block + 8 + 8 * k), static_cast<std::int32_t>(leadBytes)) << rows;
            EXPECT_EQ(loadInt32(block + 12 + 8 * k), static_cast<std::int32_t>(offset)) << rows;
            for (std::int32_t r = 0; r < rows; ++r)
                ASSERT_EQ(loadInt16(block + offset + 2 * static_cast<std::size_t>(r)), rhythmCell(r, 4 + k))
                    << rows << " rows, lead " << k << " row " << r;
        }
        const std::size_t end = 14504 + 12 * leadBytes;
        for (std::size_t i = end; i < filled.block.size(); ++i) ASSERT_EQ(block[i], kUntouched) << rows << ": " << i;
    }
}

// One table row per accessor call. The three wrappers below share this signature so that one loop
// can run them; sizes go in as bytes, while results come back as samples, hence bytes / 2 in the
// checks.
struct Accessor {
    const char* name;
    std::int32_t (*copy)(RecordContext*, void*, std::int32_t, int);
    int area;         // the lead or -1
    std::int32_t bytes;
    std::size_t blockOffset;
};

std::int32_t rhythmLead(RecordContext* ctx, void* b, std::int32_t n, int lead) {
    return ecgplug::copyRhythmLead(ctx, b, n, lead);
}
// The lead is narrowed to 16 bits here; the out-of-range leads tried below (-1, 12, 1000) keep
// their values.
std::int32_t referenceLead(RecordContext* ctx, void* b, std::int32_t n, int lead) {
    return ecgplug::copyReferenceLead(ctx, b, n, static_cast<std::int16_t>(lead));
}
std::int32_t referenceBeats(RecordContext* ctx, void* b, std::int32_t n, int) {
    return ecgplug::copyReferenceBeats(ctx, b, n);
}

TEST(WaveBlockAccessors, SizesExactBuffersAndOneByteShort) {
    FilledBlock filled(5000);
    HostRecord host(Bytes(400, 0));
    host.setWaveBlock(filled.block.data());
    const Accessor accessors[] = {
        {"rhythm 0", rhythmLead, 0, 10000, 14504},
        {"rhythm 11", rhythmLead, 11, 10000, 14504 + 110000},
        {"reference 0", referenceLead, 0, 1200, 104},
        {"reference 11", referenceLead, 11, 1200, 13304},
        {"all reference", referenceBeats, -1, 14400, 104},
    };
    for (const Accessor& a : accessors) {
        // A null buffer with size 0 asks for the sample count only.
        EXPECT_EQ(a.copy(host.ctx(), nullptr, 0, a.area), a.bytes / 2) << a.name;
        // One byte longer than the area, so that the last byte acts as a guard against writing too
        // far.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(a.bytes) + 1, 0x5A);
        // A buffer one byte short gets 0 and no partial copy, not as many samples as would fit.
        EXPECT_EQ(a.copy(host.ctx(), buffer.data(), a.bytes - 1, a.area), 0) << a.name;
        EXPECT_EQ(buffer[0], 0x5A) << a.name;
        EXPECT_EQ(a.copy(host.ctx(), buffer.data(), a.bytes, a.area), a.bytes / 2) << a.name;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end() - 1, filled.block.begin() + static_cast<long>(a.blockOffset)))
            << a.name;
        EXPECT_EQ(buffer.back(), 0x5A) << a.name;  // nothing beyond the area
    }
}

TEST(WaveBlockAccessors, LeadsOutsideTheBlockAndNoBlock) {
    FilledBlock filled(5000);
    HostRecord host(Bytes(400, 0));
    std::vector<std::uint8_t> buffer(20000, 0);
    // The nearest values on either side of the valid 0 to 11, and one far beyond.
    for (int lead : {-1, 12, 1000}) {
        EXPECT_EQ(rhythmLead(host.ctx(), nullptr, 0, lead), 0);
        host.setWaveBlock(filled.block.data());
        EXPECT_EQ(rhythmLead(host.ctx(), buffer.data(), 20000, lead), 0) << lead;
        EXPECT_EQ(referenceLead(host.ctx(), buffer.data(), 20000, lead), 0) << lead;
        // Taking the block away again makes the size query at the top of the next round, and the
        // loop after this one, run without a block.
        host.setWaveBlock(nullptr);
    }
    for (const auto copy : {rhythmLead, referenceLead, referenceBeats}) {
        EXPECT_EQ(copy(host.ctx(), nullptr, 0, 0), 0);
        EXPECT_EQ(copy(host.ctx(), buffer.data(), 20000, 0), 0);
    }
}

// Zero lengths and offsets in the directory give 0 samples for the size query as well as for the
// copy, so a zeroed block reads like no block.
TEST(WaveBlockAccessors, AnAllZeroBlockHoldsNothing) {
    std::vector<std::uint8_t> block(ECGPLUG_WAVEBLOCK_SIZE, 0);
    HostRecord host(Bytes(400, 0));
    host.setWaveBlock(block.data());
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    for (const auto copy : {rhythmLead, referenceLead, referenceBeats}) {
        EXPECT_EQ(copy(host.ctx(), nullptr, 0, 3), 0);
        EXPECT_EQ(copy(host.ctx(), buffer, 4, 3), 0);
    }
    EXPECT_EQ(buffer[0], 1);
}

TEST(WaveBlockAccessors, ADirectoryPointingOutsideTheBlockIsNotFollowed) {
    std::vector<std::uint8_t> block(ECGPLUG_WAVEBLOCK_SIZE, 0);
    HostRecord host(Bytes(400, 0));
    host.setWaveBlock(block.data());
    struct Case { std::int32_t byteLength; std::int32_t offset; };
    // In turn: a negative length, a negative offset, an area ending one byte behind the block, and
    // a length whose sum with the offset passes the 32-bit maximum, so a bounds check adding them
    // in 32 bits would overflow.
    const Case cases[] = {{-2, 104}, {10000, -1}, {10000, ECGPLUG_WAVEBLOCK_SIZE - 9999}, {0x7FFFFFFE, 104}};
    std::vector<std::uint8_t> buffer(20000, 0);
    for (const Case& c : cases) {
        // The same bad pair goes into the reference entry and the twelve lead entries, so
        // whichever one an accessor looks up is bad. The record refers to this block, so the
        // changes need no new setWaveBlock.
        for (int entry = 0; entry < 13; ++entry) {
            std::memcpy(block.data() + 8 * entry, &c.byteLength, 4);
            std::memcpy(block.data() + 8 * entry + 4, &c.offset, 4);
        }
        // The size query must refuse too; with no buffer involved, the 0 can't come from a buffer
        // that is too small.
        EXPECT_EQ(rhythmLead(host.ctx(), nullptr, 0, 2), 0) << c.byteLength << " at " << c.offset;
        EXPECT_EQ(rhythmLead(host.ctx(), buffer.data(), 20000, 2), 0) << c.byteLength << " at " << c.offset;
        EXPECT_EQ(referenceBeats(host.ctx(), buffer.data(), 20000, 0), 0) << c.byteLength << " at " << c.offset;
    }
    // A reference lead is read from its own twelfth of the area.
    const std::int32_t reference[2] = {14400, ECGPLUG_WAVEBLOCK_SIZE - 14400 + 1200};
    std::memcpy(block.data(), reference, 8);
    // The area starts 13200 bytes before the block's end. Lead 11 begins 11 * 1200 = 13200 bytes
    // in, just behind the block, while lead 10 fills the last 1200 bytes and is still readable,
    // although the area as a whole runs over.
    EXPECT_EQ(referenceLead(host.ctx(), buffer.data(), 20000, 11), 0);
    EXPECT_EQ(referenceLead(host.ctx(), buffer.data(), 20000, 10), 600);
    EXPECT_EQ(referenceLead(host.ctx(), nullptr, 0, 11), 0);
    // An area ending exactly at the block's end is inside.
    const std::int32_t last[2] = {10000, ECGPLUG_WAVEBLOCK_SIZE - 10000};
    // Byte 8 is entry 1, the one for lead 0. Offset plus length equals the block size here, one
    // less than in the refused third case above.
    std::memcpy(block.data() + 8, last, 8);
    EXPECT_EQ(rhythmLead(host.ctx(), buffer.data(), 20000, 0), 5000);
}

}  // namespace
}  // namespace ecgtest
