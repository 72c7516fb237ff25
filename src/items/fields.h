// Internal: where each field of blocks 0 to 2 lies, per layout. The read and write
// catalogues and the record writer all take their offsets from here, so they
// cannot drift apart. Offsets are within the block; kAbsent marks a field that the
// layout lacks. Fields are named after the items that carry them.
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
    int text3470;      // 41 bytes
    int byte3346;      // 1 byte, also item 3837
    int raw3019;       // 2 bytes, also item 3838
    int raw3839;       // 2 bytes
    int byte3840;      // Compact only
    int byte3841;      // Compact only
    int byte3842;      // Compact only
    int char3281;      // 1 character
    int code3004;      // 1 byte: 0, 1 or 2
    int byte3306;
    int raw3005;       // 2 bytes
    int raw3007;       // 3 bytes
    int raw3006;       // 3 bytes
    int digits3209;    // 3 characters: first number of item 3003
    int digits3208;    // 3 characters: second number of item 3003
    int byte3010;
    int byte3011;
    int text3002;      // 21 bytes
    int text3012;      // Extended only, 11 bytes
    int text3016;      // Extended only, 21 bytes
    int text3017;      // Extended only, 21 bytes
    int text3382;      // 21 bytes, also item 4090
    // Block 2.
    int block2Start;   // record offset of block 2
    int numbers3582;   // ten big-endian 16-bit numbers (items 3582 to 3591)
    int number3596;    // big-endian 16-bit
    int table12;       // twelve 4-byte entries
    int number3605;    // Compact only, big-endian 16-bit
    int raw3210;       // 2 bytes
    int table8;        // Compact only, eight 5-byte entries
    int textLength;    // the variable text field's length byte (its last byte)
};

inline constexpr LayoutFields kCompact{
    0, 41, 42, 44, 46, 47, 48, 49, 50, 51, 52, 54, 57, 60, 63, 66, 67, 69,
    kAbsent, kAbsent, kAbsent, 90,
    189, 11, 32, 34, 82, 124, 84, 126,
};

inline constexpr LayoutFields kExtended{
    0, 41, 42, 44, kAbsent, kAbsent, kAbsent, 46, 47, 48, 49, 51, 54, 57, 60, 63, 64, 76,
    97, 108, 129, 150,
    249, 11, 32, 34, kAbsent, 82, kAbsent, 84,
};

// Sizes of the per-entry tables of block 2.
inline constexpr int kTable12Entries = 12;
inline constexpr int kTable12EntrySize = 4;
inline constexpr int kTable8Entries = 8;
inline constexpr int kTable8EntrySize = 5;

}  // namespace ecgplug::fields
