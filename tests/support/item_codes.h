// Test support: every item code each catalogue knows, taken from the library's item
// table. Tests and fuzz targets that walk "every item" take their lists from here,
// so an item added to the table is covered everywhere.
#pragma once

#include <cstdint>
#include <span>

#include "items/item_table.h"

namespace ecgtest {

enum class Catalogue { ReadCompact, ReadExtended, WriteCompact, WriteExtended };

// Answered by both exports before any catalogue is chosen.
inline constexpr std::uint16_t kValidityItem = 5000;
inline constexpr std::uint16_t kDecodeItem = 3836;
inline constexpr std::uint16_t kDispatchItems[] = {kValidityItem, kDecodeItem};

using ecgplug::items::Direction;
using ecgplug::items::Layout;
inline constexpr auto kReadCompactItems = ecgplug::items::catalogueCodes<Direction::Read, Layout::Compact>();
inline constexpr auto kReadExtendedItems = ecgplug::items::catalogueCodes<Direction::Read, Layout::Extended>();
inline constexpr auto kWriteCompactItems = ecgplug::items::catalogueCodes<Direction::Write, Layout::Compact>();
inline constexpr auto kWriteExtendedItems = ecgplug::items::catalogueCodes<Direction::Write, Layout::Extended>();

constexpr std::span<const std::uint16_t> catalogueItems(Catalogue catalogue) {
    switch (catalogue) {
        case Catalogue::ReadCompact: return kReadCompactItems;
        case Catalogue::ReadExtended: return kReadExtendedItems;
        case Catalogue::WriteCompact: return kWriteCompactItems;
        case Catalogue::WriteExtended: return kWriteExtendedItems;
    }
    return {};
}

// Read items that take `index` (a header group, a mark-table entry).
constexpr bool itemUsesIndex(std::uint16_t code) {
    const ecgplug::items::ItemRow* row = ecgplug::items::findItem(code);
    return row != nullptr && row->indexing != ecgplug::items::Indexing::None;
}

// Items whose answer depends only on the WaveBlock a decode filled.
constexpr bool isDecodedWaveformItem(std::uint16_t code) {
    const ecgplug::items::ItemRow* row = ecgplug::items::findItem(code);
    return row != nullptr && row->special == ecgplug::items::Special::DecodedWaveform;
}

}  // namespace ecgtest
