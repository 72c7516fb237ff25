// The library's item table against the catalogues: every code that a catalogue
// answers is listed, with the size it answers, so walks over "every item" miss none.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "support/host_record.h"
#include "support/item_codes.h"
#include "support/library.h"
#include "support/random_section.h"

namespace ecgtest {
namespace {

// Checks the library's item table in two directions: the table against hand-written code lists,
// and the exports against the table. The pinned lists fix which codes each of the four catalogues
// holds and in what order. The size test then walks the table rows and queries the loaded library
// for each stated size, while the last test sweeps the 16-bit codes and expects nothing from
// unlisted ones. Both of these build a record per layout, attach a wave block and run the decode
// item before asking anything, so the order of those calls matters.
bool listed(Catalogue catalogue, std::uint16_t code) {
    const auto items = catalogueItems(catalogue);
    return std::find(items.begin(), items.end(), code) != items.end();
}

// The codes each catalogue knows, written out once by hand: the table may change
// only together with this list.
constexpr std::uint16_t kPinnedReadCompact[] = {
    3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011, 3012, 3019, 3208, 3209, 3210, 3211,
    3280, 3281, 3306, 3307, 3346, 3381, 3382, 3383, 3470, 3508, 3509, 3582, 3583, 3584, 3585, 3586,
    3587, 3588, 3589, 3590, 3591, 3596, 3597, 3598, 3599, 3600, 3601, 3602, 3603, 3604, 3605, 3607,
    3608, 3700, 3701, 3702, 3703, 3704, 3705, 3706, 3707, 3708, 3709, 3710, 3711, 3712, 3713, 3714,
    3715, 3716, 3717, 3718, 3719, 3720, 3721, 3722, 3723, 3724, 3725, 3726, 3727, 3728, 3729, 3730,
    3731, 3732, 3733, 3734, 3735, 3736, 3737, 3738, 3739, 3740, 3741, 3837, 3838, 3839, 3840, 3841,
    3842, 3852, 4077, 4078, 4079, 4089, 4090,
};
// Against the Compact read list this one adds 3016 and 3017 and lacks 3605, 3608, 3840, 3841 and
// 3842: 103 + 2 - 5 = 100 codes.
constexpr std::uint16_t kPinnedReadExtended[] = {
    3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011, 3012, 3016, 3017, 3019, 3208, 3209,
    3210, 3211, 3280, 3281, 3306, 3307, 3346, 3381, 3382, 3383, 3470, 3508, 3509, 3582, 3583, 3584,
    3585, 3586, 3587, 3588, 3589, 3590, 3591, 3596, 3597, 3598, 3599, 3600, 3601, 3602, 3603, 3604,
    3607, 3700, 3701, 3702, 3703, 3704, 3705, 3706, 3707, 3708, 3709, 3710, 3711, 3712, 3713, 3714,
    3715, 3716, 3717, 3718, 3719, 3720, 3721, 3722, 3723, 3724, 3725, 3726, 3727, 3728, 3729, 3730,
    3731, 3732, 3733, 3734, 3735, 3736, 3737, 3738, 3739, 3740, 3741, 3837, 3838, 3839, 3852, 4077,
    4078, 4079, 4089, 4090,
};
// 5001 is the one code here that the Compact read list does not hold.
constexpr std::uint16_t kPinnedWriteCompact[] = {
    3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011, 3208, 3209, 3280, 3281,
    3306, 3346, 3382, 3470, 3582, 3583, 3584, 3585, 3586, 3587, 3588, 3589, 3590, 3591,
    3598, 3600, 3601, 3602, 3603, 3604, 3840, 3841, 3852, 4089, 4090, 5001,
};
// Against the Compact write list this one adds 3012, 3016 and 3017 and lacks 3600, 3604, 3840 and
// 3841: 40 + 3 - 4 = 39 codes.
constexpr std::uint16_t kPinnedWriteExtended[] = {
    3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011, 3012, 3016, 3017, 3208,
    3209, 3280, 3281, 3306, 3346, 3382, 3470, 3582, 3583, 3584, 3585, 3586, 3587, 3588,
    3589, 3590, 3591, 3598, 3601, 3602, 3603, 3852, 4089, 4090, 5001,
};

TEST(ItemTable, ServesExactlyThePinnedCodes) {
    // Spans have no ==, so both sides are copied into vectors. The comparison covers order and
    // repeats too: a code added to the table out of place fails even if it is also in the pinned
    // list.
    const auto same = [](std::span<const std::uint16_t> table, std::span<const std::uint16_t> pinned) {
        return std::vector<std::uint16_t>(table.begin(), table.end()) ==
               std::vector<std::uint16_t>(pinned.begin(), pinned.end());
    };
    EXPECT_TRUE(same(catalogueItems(Catalogue::ReadCompact), kPinnedReadCompact));
    EXPECT_TRUE(same(catalogueItems(Catalogue::ReadExtended), kPinnedReadExtended));
    EXPECT_TRUE(same(catalogueItems(Catalogue::WriteCompact), kPinnedWriteCompact));
    EXPECT_TRUE(same(catalogueItems(Catalogue::WriteExtended), kPinnedWriteExtended));
}

// The size answers the table states are what the exports answer to a null buffer,
// on a record of each layout with a decoded WaveBlock.
TEST(ItemTable, SizeAnswersAreTheLibrarys) {
    namespace items = ecgplug::items;
    // The host is given a raw pointer to these bytes, so the vector must outlive both hosts and
    // must not be resized. The second layout decodes into the same block.
    Bytes wave(ECGPLUG_WAVEBLOCK_SIZE, 0);
    Bytes decodeBuffer(ECGPLUG_WAVEBLOCK_SIZE);
    int compared = 0;
    for (const auto& [shape, layout] : {std::pair{Shape::Compact, items::Layout::Compact},
                                        std::pair{Shape::Extended, items::Layout::Extended}}) {
        const Bytes record = buildRecord({shape, Bytes(4, 't'), {}, buildRandomSection({})});
        HostRecord host(record);
        host.setWaveBlock(wave.data());
        // An assertion rather than an expectation: without a decoded block the size comparisons
        // below would fail for a reason that has nothing to do with the table.
        ASSERT_EQ(releaseLibrary().getData(host.ctx(), kDecodeItem, 0, decodeBuffer.data(), ECGPLUG_WAVEBLOCK_SIZE),
                  ECGPLUG_WAVEBLOCK_SIZE);
        for (const items::ItemRow& row : items::itemTable()) {
            const items::ReadWay& read = row.read[items::layoutIndex(layout)];
            // Rows marked kSizeDepends state no fixed number, so there is nothing to compare them
            // with.
            if (read.op != items::ReadOp::None && read.sizeAnswer != items::kSizeDepends) {
                EXPECT_EQ(releaseLibrary().getData(host.ctx(), row.code, 0, nullptr, 0), read.sizeAnswer)
                    << row.code << " " << items::layoutName(layout);
                ++compared;
            }
            const items::WriteWay& write = row.write[items::layoutIndex(layout)];
            // The rewrite takes a null buffer as an empty text, the checksum item has no size.
            if (write.op != items::WriteOp::None && write.op != items::WriteOp::Special) {
                EXPECT_EQ(releaseLibrary().setData(host.ctx(), row.code, 0, nullptr, 0), write.bufferBytes)
                    << row.code << " " << items::layoutName(layout);
                ++compared;
            }
        }
        // Null buffers make even the setData calls plain size queries, so the record must still
        // equal the bytes it was built from.
        EXPECT_EQ(host.record(), record);
    }
    // Guards against a loop that skips nearly everything and passes. The pinned lists hold 103 +
    // 100 + 40 + 39 = 282 entries, and the two conditions above may leave out only a few.
    EXPECT_GT(compared, 250);
}

TEST(ItemTable, ListsEachCodeOnce) {
    for (Catalogue catalogue : {Catalogue::ReadCompact, Catalogue::ReadExtended, Catalogue::WriteCompact,
                                Catalogue::WriteExtended}) {
        const auto items = catalogueItems(catalogue);
        // The set drops repeats, so a list of 103 entries with one code twice would give 102 and
        // fail.
        EXPECT_EQ(std::set<std::uint16_t>(items.begin(), items.end()).size(), items.size());
    }
}

// Every code outside the table answers 0 through both exports, for a size query
// and with a buffer, and leaves the record and the buffer alone.
TEST(ItemTable, CodesOutsideTheTableAreUnknownToEveryCatalogue) {
    Bytes wave(ECGPLUG_WAVEBLOCK_SIZE, 0);
    struct CatalogueSubject { Shape shape; Catalogue read; Catalogue write; };
    for (const CatalogueSubject& subject : {CatalogueSubject{Shape::Compact, Catalogue::ReadCompact, Catalogue::WriteCompact},
                                   CatalogueSubject{Shape::Extended, Catalogue::ReadExtended, Catalogue::WriteExtended}}) {
        const Bytes record = buildRecord({subject.shape, Bytes(4, 't'), {}, buildRandomSection({})});
        HostRecord host(record);
        // A decoded block, so that the waveform items have something to answer.
        host.setWaveBlock(wave.data());
        Bytes decodeBuffer(ECGPLUG_WAVEBLOCK_SIZE);
        releaseLibrary().getData(host.ctx(), kDecodeItem, 0, decodeBuffer.data(), ECGPLUG_WAVEBLOCK_SIZE);
        // Copied after the decode call, so the later comparison shows only what the unknown codes
        // changed.
        const Bytes waveAfterDecode = wave;
        int unknown = 0;
        // The counter is wider than a code on purpose: a 16-bit one would wrap from 0xFFFF to 0
        // and the loop would never end.
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            const auto item = static_cast<std::uint16_t>(code);
            if (item == kValidityItem || item == kDecodeItem) continue;
            for (const bool set : {false, true}) {
                // Each direction is judged by its own catalogue: 3019 is skipped for getData but
                // must be unknown to setData, and 5001 the other way round.
                if (listed(set ? subject.write : subject.read, item)) continue;
                ++unknown;
                const efDataFunction function = set ? releaseLibrary().setData : releaseLibrary().getData;
                // Filled afresh for each call pair, so a changed byte is pinned to this code and
                // direction.
                Bytes buffer(64, 0x31);
                EXPECT_EQ(function(host.ctx(), code, 0, nullptr, 0), 0) << code << (set ? " set" : " get");
                EXPECT_EQ(function(host.ctx(), code, 0, buffer.data(), 64), 0) << code << (set ? " set" : " get");
                EXPECT_EQ(buffer, Bytes(64, 0x31)) << code;
            }
            // Stops after the first failing code, which could otherwise be followed by many
            // thousands of messages. The checks behind the loop and the remaining layout are then
            // skipped as well.
            if (HasFailure()) return;
        }
        EXPECT_EQ(host.record(), record);
        EXPECT_EQ(wave, waveAfterDecode);
        // Two directions over 65536 - 2 codes make 131068 pairs; taking off 103 + 40 listed
        // Compact entries still leaves at least 130925.
        EXPECT_GT(unknown, 130000);
    }
}

}  // namespace
}  // namespace ecgtest
