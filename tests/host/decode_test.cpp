// Item 3836 through the exports: size answers, the walk's limits, the WaveBlock
// it fills, failures that leave the block as it was, and scratch memory that runs out.
#include <gtest/gtest.h>

#include <vector>

#include "support/host_record.h"
#include "support/library.h"
#include "support/section_builder.h"

namespace ecgtest {
namespace {

// Drives the decode item through getData and setData on built records and inspects the host's
// WaveBlock directly. The decode helpers attach a patterned block to the host before the call, so
// an untouched block can be told from a written one. Tests then compare blocks with a fresh
// pattern, with another decode, or with what the copying items return. The fault test uses the
// hooked library, where a chosen scratch allocation can be refused.
constexpr std::uint8_t kBlockFill = 0x3C;

// A host's WaveBlock, filled with a pattern before any decode.
struct WaveBlock {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(ECGPLUG_WAVEBLOCK_SIZE, kBlockFill);

    std::int32_t int32At(std::size_t offset) const {
        std::int32_t value;
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    std::int16_t sample(std::size_t offset, std::size_t i) const {
        std::int16_t value;
        std::memcpy(&value, bytes.data() + offset + 2 * i, sizeof value);
        return value;
    }
    // Offsets assume 5000 rows of two bytes, hence 10000 bytes per rhythm lead; a reference lead
    // takes 600 samples, or 1200 bytes. Rhythm lead 2 therefore starts at 34504.
    std::int16_t rhythm(int lead, std::size_t row) const { return sample(14504 + 10000 * static_cast<std::size_t>(lead), row); }
    std::int16_t reference(int lead, std::size_t i) const { return sample(104 + 1200 * static_cast<std::size_t>(lead), i); }
};

std::int32_t decode(const LoadedLibrary& lib, HostRecord& host, WaveBlock& block, bool viaSetData = false) {
    host.setWaveBlock(block.bytes.data());
    // Has to be non-null, since a null buffer asks for the size instead of decoding.
    std::uint8_t buffer[1] = {0};
    const efDataFunction call = viaSetData ? lib.setData : lib.getData;
    return call(host.ctx(), ECGPLUG_ITEM_DECODE, 0, buffer, kWaveBlockSize);
}

std::int32_t decode(HostRecord& host, WaveBlock& block) { return decode(releaseLibrary(), host, block); }

// Code bytes 1010 1010 spell -1, 0, -1, 0, ... in both run codes.
Bytes alternatingStream(std::size_t codeBytes, std::uint8_t pattern = 0xAA) {
    return codedStream(Bytes(codeBytes, pattern));
}

// Every stream carries a signal, each lead its own.
SectionSpec signalSpec() {
    SectionSpec spec;
    spec.beats = {{300, 0x01}, {900, 0x02}, {1500, 0x01}};
    spec.marks = {{7, 1}};
    spec.referenceStream = alternatingStream(400);
    // Patterns and lengths both differ, from 200 to 480 code bytes, so a lead decoded from the
    // wrong stream is noticed.
    const std::uint8_t patterns[8] = {0xAA, 0xB6, 0xDA, 0x92, 0xEA, 0x5A, 0xA5, 0xCC};
    for (std::size_t k = 0; k < 8; ++k) spec.leadStreams[k] = alternatingStream(200 + 40 * k, patterns[k]);
    return spec;
}

TEST(Decode, SizeQueriesAndWhatADecodeNeeds) {
    const Bytes plain = buildWaveRecord({});
    const Bytes broken = buildRecord({Shape::Compact, {}, {}, Bytes(90, 0xFF)});
    const Bytes neither = buildRecord({Shape::Neither, {}, {}, buildSection({})});
    // A size query answers without a usable section: even the broken record and the one of neither
    // layout give the full size.
    for (const Bytes* record : {&plain, &broken, &neither}) {
        HostRecord host(*record);
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, nullptr, 0), kWaveBlockSize);
        // Adding 65536 leaves the low 16 bits of the item unchanged, and the answer must stay the
        // same. The odd third argument and the negative size do not matter while the buffer is
        // null.
        EXPECT_EQ(releaseLibrary().setData(host.ctx(), ECGPLUG_ITEM_DECODE + 65536, 7, nullptr, -1), kWaveBlockSize);
        EXPECT_EQ(host.record(), *record);
    }
    WaveBlock block;
    HostRecord host(plain);
    host.setWaveBlock(block.bytes.data());
    std::uint8_t buffer[1] = {0};
    // With a buffer present the size counts: one byte short or negative is refused before the
    // block is touched.
    EXPECT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, buffer, kWaveBlockSize - 1), 0);
    EXPECT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, buffer, -1), 0);
    EXPECT_EQ(block.bytes, WaveBlock{}.bytes);
    // With no WaveBlock there is nowhere to put the samples, so a call that is otherwise correct
    // answers 0.
    host.setWaveBlock(nullptr);
    EXPECT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, buffer, kWaveBlockSize), 0);
    for (const Bytes* record : {&broken, &neither}) {
        HostRecord other(*record);
        EXPECT_EQ(decode(other, block), 0);
    }
    EXPECT_EQ(block.bytes, WaveBlock{}.bytes);
    EXPECT_EQ(buffer[0], 0);  // the decode never writes into the buffer
}

TEST(Decode, EmptyStreamsFillTheDirectoryAndZeroAreas) {
    for (Shape shape : {Shape::Compact, Shape::Extended, Shape::Both}) {
        for (bool viaSetData : {false, true}) {
            HostRecord host(buildWaveRecord({}, shape, Bytes(3, 't')));
            WaveBlock block;
            EXPECT_EQ(decode(releaseLibrary(), host, block, viaSetData), kWaveBlockSize);
            EXPECT_EQ(block.int32At(0), 14400);
            EXPECT_EQ(block.int32At(4), 104);
            for (int k = 0; k < 12; ++k) {
                EXPECT_EQ(block.int32At(8 + 8 * static_cast<std::size_t>(k)), 10000) << k;
                EXPECT_EQ(block.int32At(12 + 8 * static_cast<std::size_t>(k)), 14504 + 10000 * k) << k;
            }
            for (std::size_t i = 104; i < ECGPLUG_WAVEBLOCK_USED; ++i) ASSERT_EQ(block.bytes[i], 0) << i;
            // The rest of the block belongs to the host and must keep its pattern; the decode may
            // not clear it along with the areas it fills.
            for (std::size_t i = ECGPLUG_WAVEBLOCK_USED; i < block.bytes.size(); ++i)
                ASSERT_EQ(block.bytes[i], kBlockFill) << i;
        }
    }
}

TEST(Decode, LimitsAtTheEdgeAndOnePast) {
    struct Case {
        const char* what;
        SectionSpec spec;
        bool decodes;
    };
    std::vector<Case> cases;
    // Applies one change to an otherwise default section, so a refusal can be put down to that
    // change alone.
    auto add = [&cases](const char* what, bool decodes, auto change) {
        SectionSpec spec;
        change(spec);
        cases.push_back({what, spec, decodes});
    };
    auto beats = [](std::size_t n) {
        std::vector<PositionEntry> table;
        // The table serves for beats and marks alike. The largest position, 9 * 511 = 4599, fits
        // 16 bits easily.
        for (std::size_t i = 0; i < n; ++i) table.push_back({static_cast<std::uint16_t>(9 * i), 0});
        return table;
    };
    add("255 beats", true, [&](SectionSpec& s) { s.beats = beats(255); });
    add("256 beats", false, [&](SectionSpec& s) { s.beats = beats(256); });
    add("511 marks", true, [&](SectionSpec& s) { s.marks = beats(511); });
    add("512 marks", false, [&](SectionSpec& s) { s.marks = beats(512); });
    // A stream's length includes its own two length bytes, so 11998 code bytes make a stream of
    // 12000, the last one accepted.
    add("reference 12000", true, [](SectionSpec& s) { s.referenceStream = codedStream(Bytes(11998, 0)); });
    add("reference 12001", false, [](SectionSpec& s) { s.referenceStream = codedStream(Bytes(11999, 0)); });
    add("lead 5000", true, [](SectionSpec& s) { s.leadStreams[7] = codedStream(Bytes(4998, 0)); });
    add("lead 5001", false, [](SectionSpec& s) { s.leadStreams[3] = codedStream(Bytes(4999, 0)); });
    // A length below 2 does not even cover the length field. The 20 tail bytes keep data behind
    // the stream, so that the refusal comes from the length and not from the section running out.
    add("reference length 1", false, [](SectionSpec& s) { s.referenceStream = Bytes{0x00, 0x01}; s.tail = Bytes(20, 0); });
    add("lead length 1", false, [](SectionSpec& s) { s.leadStreams[0] = Bytes{0x00, 0x01}; s.tail = Bytes(20, 0); });
    add("lead length 0", false, [](SectionSpec& s) { s.leadStreams[5] = Bytes{0x00, 0x00}; s.tail = Bytes(20, 0); });
    // Read as a signed 16-bit number this is -32768, which would slip under a plain upper limit;
    // read unsigned it is 32768, far beyond 5000.
    add("lead length 0x8000", false, [](SectionSpec& s) { s.leadStreams[6] = Bytes{0x80, 0x00}; s.tail = Bytes(20, 0); });
    for (const Case& c : cases) {
        HostRecord host(buildWaveRecord(c.spec, Shape::Extended));
        WaveBlock block;
        EXPECT_EQ(decode(host, block), c.decodes ? kWaveBlockSize : 0) << c.what;
        if (!c.decodes) {
            // A refused record must leave no partial output behind.
            EXPECT_EQ(block.bytes, WaveBlock{}.bytes) << c.what;
        }
    }
}

TEST(Decode, LeadsLandInStreamOrderAndTheLimbLeadsAreDerived) {
    const SectionSpec spec = signalSpec();
    HostRecord host(buildWaveRecord(spec));
    WaveBlock block;
    ASSERT_EQ(decode(host, block), kWaveBlockSize);

    // Reference beats keep their baseline: III = II - I sample by sample.
    bool referenceSignal = false;
    for (std::size_t i = 0; i < 600; ++i) {
        const std::int16_t lead1 = block.reference(0, i);
        const std::int16_t lead2 = block.reference(1, i);
        // Guards the equation below, which a block of zeros would satisfy as well.
        referenceSignal = referenceSignal || lead1 != 0;
        ASSERT_EQ(block.reference(8, i), static_cast<std::int16_t>(lead2 - lead1)) << i;
    }
    EXPECT_TRUE(referenceSignal);
    // Rhythm leads are centred after the derivation, so III - (II - I) is one
    // constant, and every lead's sum stays below one unit per row.
    const int difference = block.rhythm(8, 0) - (block.rhythm(1, 0) - block.rhythm(0, 0));
    // Centring takes a mean off each lead, so the constant is mean(II) - mean(I) - mean(III):
    // means of 9, 5 and 3 leave 1. Both sides are cut to 16 bits because samples may wrap.
    for (std::size_t r = 0; r < 5000; ++r)
        ASSERT_EQ(static_cast<std::int16_t>(block.rhythm(8, r) - (block.rhythm(1, r) - block.rhythm(0, r))),
                  static_cast<std::int16_t>(difference)) << r;
    for (int k = 0; k < 12; ++k) {
        long sum = 0;
        bool varies = false;
        for (std::size_t r = 0; r < 5000; ++r) {
            sum += block.rhythm(k, r);
            varies = varies || block.rhythm(k, r) != block.rhythm(k, 0);
        }
        // The mean is a truncated quotient, so the remainder stays in the sum: a raw sum of 12345
        // over 5000 rows has mean 2 and leaves 2345.
        EXPECT_LT(std::labs(sum), 5000) << k;
        EXPECT_TRUE(varies) << k;
    }

    // Swapping two chest-lead streams swaps their areas, and nothing else.
    SectionSpec swapped = spec;
    // Streams 0 and 1 would not do here, as the limb leads are derived from them and would change
    // too.
    std::swap(swapped.leadStreams[2], swapped.leadStreams[6]);
    // Layout, text and extra bytes differ as well, which shows that they have no effect on the
    // samples.
    HostRecord other(buildWaveRecord(swapped, Shape::Extended, Bytes(17, 'x'), Bytes(40, 'e')));
    WaveBlock swappedBlock;
    ASSERT_EQ(decode(other, swappedBlock), kWaveBlockSize);
    for (int k = 0; k < 12; ++k) {
        const int from = k == 2 ? 6 : k == 6 ? 2 : k;
        for (std::size_t r = 0; r < 5000; ++r) ASSERT_EQ(swappedBlock.rhythm(k, r), block.rhythm(from, r)) << k << " " << r;
    }
    // Covers the directory and the reference beats, which come from a stream that was not swapped.
    for (std::size_t i = 0; i < 104 + 14400; ++i) ASSERT_EQ(swappedBlock.bytes[i], block.bytes[i]) << i;
}

std::int32_t decodedItem(HostRecord& host, std::uint32_t item, std::vector<std::uint8_t>* out,
                         std::int32_t size) {
    return releaseLibrary().getData(host.ctx(), item, 0, out == nullptr ? nullptr : out->data(), size);
}

TEST(Decode, ItemsCopyWhatTheDecodeLeftAndAFailedDecodeKeepsIt) {
    HostRecord host(buildWaveRecord(signalSpec(), Shape::Extended));
    WaveBlock block;
    for (std::uint32_t item : {3700u, 3711u, 3720u, 3730u, 3741u}) {
        std::vector<std::uint8_t> buffer(20000);
        EXPECT_EQ(decodedItem(host, item, nullptr, 0), 0) << item;  // no WaveBlock
        EXPECT_EQ(decodedItem(host, item, &buffer, 20000), 0) << item;
    }
    ASSERT_EQ(decode(host, block), kWaveBlockSize);
    const WaveBlock decoded = block;

    // A failing record (one lead stream too long) changes nothing.
    SectionSpec failing = signalSpec();
    failing.leadStreams[4] = codedStream(Bytes(4999, 0));
    HostRecord bad(buildWaveRecord(failing));
    // This attaches the same block to the second host, so the item calls on it below read what the
    // first host's decode left.
    EXPECT_EQ(decode(bad, block), 0);
    EXPECT_EQ(block.bytes, decoded.bytes);

    struct Case { std::uint32_t item; std::int32_t bytes; std::size_t offset; };
    // Lead numbers count from the base item: 3705 starts at 14504 + 5 * 10000, and 3741 at 104 +
    // 11 * 1200 = 13304. Item 3720 takes the whole reference area at once.
    const Case cases[] = {
        {3700, 10000, 14504}, {3705, 10000, 14504 + 50000}, {3711, 10000, 14504 + 110000},
        {3720, 14400, 104}, {3730, 1200, 104}, {3741, 1200, 13304},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodedItem(bad, c.item, nullptr, 0), c.bytes) << c.item;
        // One byte more than the item needs; the last one must still hold 0x77 after the copy.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.bytes) + 1, 0x77);
        // A buffer one byte too small gets nothing at all, not a shortened copy.
        EXPECT_EQ(decodedItem(bad, c.item, &buffer, c.bytes - 1), 0) << c.item;
        EXPECT_EQ(buffer[0], 0x77) << c.item;
        EXPECT_EQ(decodedItem(bad, c.item, &buffer, c.bytes), c.bytes) << c.item;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end() - 1, decoded.bytes.begin() + static_cast<long>(c.offset)))
            << c.item;
        EXPECT_EQ(buffer.back(), 0x77) << c.item;
    }
}

TEST(Decode, EveryScratchBlockFailingInTurn) {
    const LoadedLibrary& lib = hookedLibrary();
    HostRecord host(buildWaveRecord(signalSpec()));
    WaveBlock clean;
    auto& counters = resetFaults();
    // The undisturbed run comes first: it supplies the allocation count that the loop relies on
    // and the rhythm samples that the last check compares against.
    ASSERT_EQ(decode(lib, host, clean), kWaveBlockSize);
    EXPECT_EQ(counters.blocksOpen, 0);
    // Beat table, nine stream copies, reference buffer, row storage; then the
    // core's own area for the reference up-sampling.
    EXPECT_EQ(counters.allocations, 13);
    // These twelve are needed to decode at all, so a refusal gives 0 with no message. The open
    // count must return to 0, meaning that blocks obtained before the refused one are released.
    for (std::int32_t failAt = 1; failAt <= 12; ++failAt) {
        WaveBlock block;
        auto& faults = resetFaults(failAt);
        EXPECT_EQ(decode(lib, host, block), 0) << failAt;
        EXPECT_EQ(faults.blocksOpen, 0) << failAt;
        EXPECT_EQ(faults.messageBoxes, 0) << failAt;
        EXPECT_EQ(block.bytes, WaveBlock{}.bytes) << failAt;
    }
    // Without the core's area the reference beats stay at half rate, with a message.
    WaveBlock block;
    auto& faults = resetFaults(13);
    EXPECT_EQ(decode(lib, host, block), kWaveBlockSize);
    EXPECT_EQ(faults.blocksOpen, 0);
    EXPECT_EQ(faults.messageBoxes, 1);
    // Limited to the rhythm area, since the reference beats do differ from the clean run here.
    EXPECT_TRUE(std::equal(block.bytes.begin() + 14504, block.bytes.begin() + ECGPLUG_WAVEBLOCK_USED,
                           clean.bytes.begin() + 14504));
    // Clears the pending refusal so that it cannot reach a later test using the hooked library.
    resetFaults();
}

TEST(Decode, TheSectionIsFoundOnceEvenWhenAPrefixRemains) {
    // Three prefixes: the decode's two layout tests remove two, and the third
    // reads as an Extended record whose block 3 (at 464) is the plain record's
    // section. The decode works there without shifting the record again.
    const SectionSpec spec = signalSpec();
    // Not const: the expected block is decoded from the record as built, and two fields are
    // patched afterwards.
    Bytes plain = buildWaveRecord(spec, Shape::Extended);
    WaveBlock expected;
    {
        HostRecord host(plain);
        ASSERT_EQ(decode(host, expected), kWaveBlockSize);
    }
    plain[205] = 0;            // text length 0 behind the third prefix...
    // Offset 464 counts from the third prefix. Less its 128 bytes that is offset 336 in the plain
    // record, where the section lies.
    putBe16(plain, 206, 128);  // ...and extraLength 128: block 3 at 336 + 128
    Bytes remaining = hdrPrefix(442);
    remaining.insert(remaining.end(), plain.begin(), plain.end());
    Bytes record = hdrPrefix(0);
    for (const Bytes& p : {hdrPrefix(0), remaining}) record.insert(record.end(), p.begin(), p.end());
    HostRecord host(record);
    WaveBlock block;
    EXPECT_EQ(decode(host, block), kWaveBlockSize);
    // Shows that exactly two prefixes went: a third removal would have brought the plain record to
    // the front. The comparison stops at this length because shifting the record down leaves old
    // bytes at its end.
    EXPECT_EQ(host.record(remaining.size()), remaining);
    EXPECT_EQ(block.bytes, expected.bytes);
}

}  // namespace
}  // namespace ecgtest
