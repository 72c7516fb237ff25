// Internal: where an item's field lies, and how both catalogues find it inside
// the record through the call's record view.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "fields.h"

namespace ecgplug {

// Block 0 to 2 and the offset within that block.
struct FieldPlace {
    std::uint16_t block;
    int offset;
};

constexpr FieldPlace inBlock0(int offset) { return {0, offset}; }
constexpr FieldPlace inBlock1(int offset) { return {1, offset}; }
constexpr FieldPlace inBlock2(int offset) { return {2, offset}; }

struct RecordView;

// The `width` record bytes of a field, or null when the record has no such block
// or the field does not lie wholly inside the record.
std::uint8_t* locateField(RecordView& view, FieldPlace place, int width);

// Some bytes of every entry of a block-2 table: `bytesPerEntry` bytes from entry
// byte `firstByte` on. Items move entries x bytesPerEntry bytes.
struct EntryTable {
    int offset;         // block 2 offset of entry 0
    int entries;
    int entrySize;      // bytes
    int firstByte;      // first entry byte moved
    int bytesPerEntry;  // entry bytes moved
};

// Byte 0 (3603) or bytes 1 to 3 (3598) of the twelve 4-byte entries, byte 0
// (3604) or bytes 1 and 2 (3600) of the eight 5-byte entries.
constexpr EntryTable twelveEntryHeads(int offset) {
    return {offset, fields::kTable12Entries, fields::kTable12EntrySize, 0, 1};
}
constexpr EntryTable twelveEntryTails(int offset) {
    return {offset, fields::kTable12Entries, fields::kTable12EntrySize, 1, 3};
}
constexpr EntryTable eightEntryHeads(int offset) {
    return {offset, fields::kTable8Entries, fields::kTable8EntrySize, 0, 1};
}
constexpr EntryTable eightEntryPairs(int offset) {
    return {offset, fields::kTable8Entries, fields::kTable8EntrySize, 1, 2};
}

}  // namespace ecgplug
