/*
 * Turns the library's item table into a flat array at compile time and answers lookups by code,
 * name and layout from it. describe makes one row per code and layout, shown drops the rows that
 * serve neither direction, and the find functions scan what is left. A code can therefore have two
 * rows, one for each layout. Pointers handed out point into the constant array and stay valid for
 * the whole run.
 */
#include "host/item_catalogue.h"

#include <array>
#include <charconv>
#include <cstring>

namespace ecgplug::host {

namespace {

namespace items = ecgplug::items;
using R = ReadForm;
using W = WriteForm;

constexpr std::uint8_t bitOf(items::Layout layout) {
    return layout == items::Layout::Compact ? kCompact : kExtended;
}

// The tool's row of one table row in one layout; read and write None when the
// layout serves neither direction, or serves only the checksum, which the tool
// asks for on its own.
constexpr ItemDescription describe(const items::ItemRow& row, items::Layout layout) {
    // The same code may read or write differently in each layout, so both ways are picked by
    // layout before anything is judged. A direction that is not served gets form None and an empty
    // layout set.
    const items::ReadWay& read = row.read[items::layoutIndex(layout)];
    const items::WriteWay& write = row.write[items::layoutIndex(layout)];
    const bool reads = read.op != items::ReadOp::None;
    const bool writes = write.op != items::WriteOp::None && write.given != W::None;
    return {row.code,
            row.name,
            reads ? read.shown : R::None,
            reads ? bitOf(layout) : std::uint8_t{0},
            read.entrySize,
            writes ? write.given : W::None,
            writes ? bitOf(layout) : std::uint8_t{0},
            write.bufferBytes,
            row.indexing};
}

constexpr bool shown(const ItemDescription& item) { return item.read != R::None || item.write != W::None; }

// An array's size must be known before it is filled, so the table is walked twice. This count and
// makeCatalogue must use the same test, or the array would have too few places or blank rows at
// its end.
constexpr std::size_t rowCount() {
    std::size_t count = 0;
    for (const items::ItemRow& row : items::itemTable())
        for (const items::Layout layout : items::kLayouts) if (shown(describe(row, layout))) ++count;
    return count;
}

constexpr auto makeCatalogue() {
    std::array<ItemDescription, rowCount()> rows{};
    std::size_t next = 0;
    for (const items::ItemRow& row : items::itemTable()) {
        for (const items::Layout layout : items::kLayouts) {
            const ItemDescription item = describe(row, layout);
            if (shown(item)) rows[next++] = item;
        }
    }
    return rows;
}

constexpr auto kCatalogue = makeCatalogue();

// Ignores case for A to Z only, whatever the locale; other bytes must match exactly.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::uint8_t layoutBit(Layout layout) {
    switch (layout) {
        case Layout::Compact: return kCompact;
        case Layout::Extended: return kExtended;
        // Neither gives no bit, so the find functions return null for such a record.
        case Layout::Neither: break;
    }
    return 0;
}

std::span<const ItemDescription> itemCatalogue() { return kCatalogue; }

const ItemDescription* findReadItem(std::uint16_t code, Layout layout) {
    for (const ItemDescription& item : kCatalogue)
        if (item.code == code && item.read != R::None && (item.readLayouts & layoutBit(layout)) != 0) return &item;
    return nullptr;
}

const ItemDescription* findWriteItem(std::uint16_t code, Layout layout) {
    for (const ItemDescription& item : kCatalogue)
        if (item.code == code && item.write != W::None && (item.writeLayouts & layoutBit(layout)) != 0)
            return &item;
    return nullptr;
}

std::optional<std::uint16_t> itemCodeFromText(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must take up the whole text: "3470" is looked up as a code, "3470x" as a name.
    // The value stays unsigned for the comparison, so 70000 matches no code instead of wrapping to
    // 4464.
    const bool isNumber = error == std::errc() && end == text.data() + text.size();
    for (const ItemDescription& item : kCatalogue) {
        if (isNumber ? item.code == value : sameText(text, item.name)) return item.code;
    }
    return std::nullopt;
}

const char* itemName(std::uint16_t code) {
    // The first row will do, since rows of one code share the table row's name.
    for (const ItemDescription& item : kCatalogue)
        if (item.code == code) return item.name;
    return "item";
}

std::string itemLabel(std::uint16_t code) { return std::to_string(code) + " (" + itemName(code) + ")"; }

const char* readFormName(ReadForm form) {
    switch (form) {
        case R::None: return "none";
        case R::Text: return "text";
        case R::Byte: return "byte";
        case R::Number: return "number";
        case R::SignedNumber: return "signed-number";
        case R::Bytes: return "bytes";
        case R::Entries: return "entries";
        case R::NumberPair: return "number-pair";
        case R::Date: return "date";
        case R::Float: return "float";
        case R::NumberList: return "numbers";
        case R::Samples: return "samples";
        // VariableText shows as "text" too: the two forms differ in how they are fetched, not in
        // the value shown.
        case R::VariableText: return "text";
    }
    return "none";
}

}  // namespace ecgplug::host
