// Internal: every item code the two exports know, described once. Per code: the
// layouts that read and write it, how (the value form and the field's place),
// its size answer, the short name the tool shows, its unit where one is known, and
// the item's own function where it has one. The read and write dispatchers, the
// tool's catalogue, the item reference in docs/items.md and the tests' code lists
// all come from this table. Header only: programs that use the library through
// its exports include it for the data and link nothing of the library.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "items/item_forms.h"
#include "items/item_rows.h"

namespace ecgplug::items {

namespace detail {

constexpr auto sortedByCode(std::array<ItemRow, kRows.size()> rows) {
    std::sort(rows.begin(), rows.end(), [](const ItemRow& a, const ItemRow& b) { return a.code < b.code; });
    return rows;
}

}  // namespace detail

// Every row, in order of code.
inline constexpr auto kItemTable = detail::sortedByCode(detail::kRows);

constexpr std::span<const ItemRow> itemTable() { return kItemTable; }

constexpr bool codesAreUnique() {
    for (std::size_t i = 1; i < kItemTable.size(); ++i)
        if (kItemTable[i - 1].code == kItemTable[i].code) return false;
    return true;
}
static_assert(codesAreUnique(), "one row per item code");

// The row of `code`, or null.
constexpr const ItemRow* findItem(std::uint16_t code) {
    const auto* row = std::lower_bound(kItemTable.begin(), kItemTable.end(), code,
                                       [](const ItemRow& r, std::uint16_t c) { return r.code < c; });
    return row != kItemTable.end() && row->code == code ? row : nullptr;
}

constexpr std::size_t layoutIndex(Layout layout) { return layout == Layout::Compact ? 0 : 1; }

constexpr bool readsIn(const ItemRow& row, Layout layout) {
    return row.read[layoutIndex(layout)].op != ReadOp::None;
}
constexpr bool writesIn(const ItemRow& row, Layout layout) {
    return row.write[layoutIndex(layout)].op != WriteOp::None;
}

enum class Direction : std::uint8_t { Read, Write };

// Codes that the catalogue of `direction` knows in `layout` records.
constexpr std::size_t catalogueSize(Direction direction, Layout layout) {
    std::size_t count = 0;
    for (const ItemRow& row : kItemTable)
        if (direction == Direction::Read ? readsIn(row, layout) : writesIn(row, layout)) ++count;
    return count;
}

template <Direction D, Layout L>
constexpr auto catalogueCodes() {
    std::array<std::uint16_t, catalogueSize(D, L)> codes{};
    std::size_t next = 0;
    for (const ItemRow& row : kItemTable)
        if (D == Direction::Read ? readsIn(row, L) : writesIn(row, L)) codes[next++] = row.code;
    return codes;
}

static_assert(catalogueSize(Direction::Read, Layout::Compact) == 103);
static_assert(catalogueSize(Direction::Read, Layout::Extended) == 100);
static_assert(catalogueSize(Direction::Write, Layout::Compact) == 40);
static_assert(catalogueSize(Direction::Write, Layout::Extended) == 39);

}  // namespace ecgplug::items
