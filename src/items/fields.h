// Internal: where each field of blocks 0 to 2 lies, per layout. The item table and
// the record writer take their offsets from here, so they cannot drift apart.
// Offsets are within the block; kAbsent marks a field that the layout lacks.
// Fields are named after the items that carry them.
#pragma once

namespace ecgplug::fields {

inline constexpr int kAbsent = -1;

// Block 0, both layouts (block offsets equal record offsets).
inline constexpr int kText3001 = 3;          // 12 bytes
inline constexpr int kText3001Copy = 24;     // Compact only: the write stores the id twice
inline constexpr int kFirstDate = 15;        // 5 bytes: byte, byte, year, byte, byte
inline constexpr int kSecondDate = 42;       // 5 bytes, same form
inline constexpr int kNumber3211 = 48;       // 2 bytes, low byte first
inline constexpr int kRaw3383 = 50;          // 10 bytes

// Blocks 1 and 2, per layout.
struct LayoutFields {
    // Block 1 (record offset 78 in both layouts).
    int text3470 = kAbsent;     // 41 bytes
    int byte3346 = kAbsent;     // 1 byte, also item 3837
    int raw3019 = kAbsent;      // 2 bytes, also item 3838
    int raw3839 = kAbsent;      // 2 bytes
    int byte3840 = kAbsent;     // Compact only
    int byte3841 = kAbsent;     // Compact only
    int byte3842 = kAbsent;     // Compact only
    int char3281 = kAbsent;     // 1 character
    int code3004 = kAbsent;     // 1 byte: 0, 1 or 2
    int byte3306 = kAbsent;
    int raw3005 = kAbsent;      // 2 bytes
    int raw3007 = kAbsent;      // 3 bytes
    int raw3006 = kAbsent;      // 3 bytes
    int digits3209 = kAbsent;   // 3 characters: first number of item 3003
    int digits3208 = kAbsent;   // 3 characters: second number of item 3003
    int byte3010 = kAbsent;
    int byte3011 = kAbsent;
    int text3002 = kAbsent;     // 21 bytes
    int text3012 = kAbsent;     // Extended only, 11 bytes
    int text3016 = kAbsent;     // Extended only, 21 bytes
    int text3017 = kAbsent;     // Extended only, 21 bytes
    int text3382 = kAbsent;     // 21 bytes, also item 4090
    // Block 2.
    int block2Start = kAbsent;  // record offset of block 2
    int numbers3582 = kAbsent;  // ten big-endian 16-bit numbers (items 3582 to 3591)
    int number3596 = kAbsent;   // big-endian 16-bit
    int table12 = kAbsent;      // twelve 4-byte entries
    int number3605 = kAbsent;   // Compact only, big-endian 16-bit
    int raw3210 = kAbsent;      // 2 bytes
    int table8 = kAbsent;       // Compact only, eight 5-byte entries
    int textLength = kAbsent;   // the variable text field's length byte (its last byte)
};

inline constexpr LayoutFields kCompact{
    .text3470 = 0,
    .byte3346 = 41,
    .raw3019 = 42,
    .raw3839 = 44,
    .byte3840 = 46,
    .byte3841 = 47,
    .byte3842 = 48,
    .char3281 = 49,
    .code3004 = 50,
    .byte3306 = 51,
    .raw3005 = 52,
    .raw3007 = 54,
    .raw3006 = 57,
    .digits3209 = 60,
    .digits3208 = 63,
    .byte3010 = 66,
    .byte3011 = 67,
    .text3002 = 69,
    .text3382 = 90,
    .block2Start = 189,
    .numbers3582 = 11,
    .number3596 = 32,
    .table12 = 34,
    .number3605 = 82,
    .raw3210 = 124,
    .table8 = 84,
    .textLength = 126,
};

// Block 1 lacks the three bytes at 46 to 48: the fields from 3281 to 3011 sit three
// bytes earlier, the texts from 3002 on later, and three texts are added.
inline constexpr LayoutFields kExtended{
    .text3470 = 0,
    .byte3346 = 41,
    .raw3019 = 42,
    .raw3839 = 44,
    .char3281 = 46,
    .code3004 = 47,
    .byte3306 = 48,
    .raw3005 = 49,
    .raw3007 = 51,
    .raw3006 = 54,
    .digits3209 = 57,
    .digits3208 = 60,
    .byte3010 = 63,
    .byte3011 = 64,
    .text3002 = 76,
    .text3012 = 97,
    .text3016 = 108,
    .text3017 = 129,
    .text3382 = 150,
    .block2Start = 249,
    .numbers3582 = 11,
    .number3596 = 32,
    .table12 = 34,
    .raw3210 = 82,
    .textLength = 84,
};

// Sizes of the per-entry tables of block 2.
inline constexpr int kTable12Entries = 12;
inline constexpr int kTable12EntrySize = 4;
inline constexpr int kTable8Entries = 8;
inline constexpr int kTable8EntrySize = 5;

}  // namespace ecgplug::fields
