// The item table of tests/support/item_codes.h against the catalogues: every code
// that a catalogue answers is listed, so walks over "every item" miss none.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/host_record.h"
#include "support/item_codes.h"
#include "support/library.h"
#include "support/random_section.h"

namespace ecgtest {
namespace {

bool listed(Catalogue catalogue, std::uint16_t code) {
    const auto items = catalogueItems(catalogue);
    return std::find(items.begin(), items.end(), code) != items.end();
}

TEST(ItemTable, ListsEachCodeOnce) {
    for (Catalogue catalogue : {Catalogue::ReadCompact, Catalogue::ReadExtended, Catalogue::WriteCompact,
                                Catalogue::WriteExtended}) {
        const auto items = catalogueItems(catalogue);
        EXPECT_EQ(std::set<std::uint16_t>(items.begin(), items.end()).size(), items.size());
    }
}

// Every code outside the table answers 0 through both exports, for a size query
// and with a buffer, and leaves the record and the buffer alone.
TEST(ItemTable, CodesOutsideTheTableAreUnknownToEveryCatalogue) {
    Bytes wave(ECGPLUG_WAVEBLOCK_SIZE, 0);
    struct Subject { Shape shape; Catalogue read; Catalogue write; };
    for (const Subject& subject : {Subject{Shape::Compact, Catalogue::ReadCompact, Catalogue::WriteCompact},
                                   Subject{Shape::Extended, Catalogue::ReadExtended, Catalogue::WriteExtended}}) {
        const Bytes record = buildRecord({subject.shape, Bytes(4, 't'), {}, buildRandomSection({})});
        HostRecord host(record);
        // A decoded block, so that the waveform items have something to answer.
        host.setWaveBlock(wave.data());
        Bytes decodeBuffer(ECGPLUG_WAVEBLOCK_SIZE);
        releaseLibrary().getData(host.ctx(), kDecodeItem, 0, decodeBuffer.data(), ECGPLUG_WAVEBLOCK_SIZE);
        const Bytes waveAfterDecode = wave;
        int unknown = 0;
        for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
            const auto item = static_cast<std::uint16_t>(code);
            if (item == kValidityItem || item == kDecodeItem) continue;
            for (const bool set : {false, true}) {
                if (listed(set ? subject.write : subject.read, item)) continue;
                ++unknown;
                const efDataFunction function = set ? releaseLibrary().setData : releaseLibrary().getData;
                Bytes buffer(64, 0x31);
                EXPECT_EQ(function(host.ctx(), code, 0, nullptr, 0), 0) << code << (set ? " set" : " get");
                EXPECT_EQ(function(host.ctx(), code, 0, buffer.data(), 64), 0) << code << (set ? " set" : " get");
                EXPECT_EQ(buffer, Bytes(64, 0x31)) << code;
            }
            if (HasFailure()) return;
        }
        EXPECT_EQ(host.record(), record);
        EXPECT_EQ(wave, waveAfterDecode);
        EXPECT_GT(unknown, 130000);
    }
}

}  // namespace
}  // namespace ecgtest
