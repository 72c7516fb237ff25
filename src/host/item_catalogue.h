// The host's view of the library's item table (items/item_table.h): for each code
// a name for the command line, the JSON and Python, how its value reads (and writes), and
// in which record layouts. Nothing here is written by hand: a row per code and
// layout, made from the table at compile time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "items/item_table.h"
#include "host/record_probe.h"

namespace ecgplug::host {

// Bit set of layouts.
inline constexpr std::uint8_t kCompact = 1;
inline constexpr std::uint8_t kExtended = 2;
inline constexpr std::uint8_t kBoth = kCompact | kExtended;

std::uint8_t layoutBit(Layout layout);

// How a read item's bytes show, what a write item takes, what the index selects:
// the library's item table says.
using ReadForm = ecgplug::items::Shown;
using WriteForm = ecgplug::items::Given;
using Indexing = ecgplug::items::Indexing;

inline constexpr int kHeaderGroups = 6;

struct ItemDescription {
    std::uint16_t code;
    const char* name;         // unique per code, for the command line and the JSON
    ReadForm read;
    std::uint8_t readLayouts;
    int entrySize;            // Entries only: bytes per entry
    WriteForm write;
    std::uint8_t writeLayouts;
    int writeWidth;           // see WriteForm
    Indexing indexing;
};

// Every row: one per code and layout that reads or writes it, in order of code.
std::span<const ItemDescription> itemCatalogue();

// The row that reads (writes) `code` in records of `layout`, or null.
const ItemDescription* findReadItem(std::uint16_t code, Layout layout);
const ItemDescription* findWriteItem(std::uint16_t code, Layout layout);

// A code given as its number or its name; nothing when no row knows it.
std::optional<std::uint16_t> itemCodeFromText(std::string_view text);

// The name of a code ("item" when no row knows it).
const char* itemName(std::uint16_t code);

// "3470 (name)"
std::string itemLabel(std::uint16_t code);

const char* readFormName(ReadForm form);

}  // namespace ecgplug::host
