// The waveform section (block 3): the offsets and sizes that the decoder, the
// encoder and the item table all need. Standard library only: every layer may
// include it.
//
//   section offset
//   0        82 bytes not interpreted
//   82, 84   spanBefore, spanAfter
//   86       header group 0 (short), always present
//   100      long groups 1..n, then 0xFFFF
//   102+86n  group 5 (short) when its first word is not 0xFFFF, then 0xFFFF
//   104+86n+14g  beat table: PositionEntry records, then 0xFFFF
//   then     mark table, same form
//   then     the coded streams (format/streams.h)
#pragma once

#include <cstdint>

namespace ecgplug::format {

// Section offsets, in bytes from the section's first byte.
inline constexpr int kSectionLeadingBytes = 82;  // bytes before spanBefore, not interpreted
inline constexpr int kSpanBeforeOffset = 82;
inline constexpr int kSpanAfterOffset = 84;
inline constexpr int kGroupZeroOffset = 86;
inline constexpr int kFirstLongGroupOffset = 100;

// Header groups.
inline constexpr int kShortGroupBytes = 14;  // the head: two tag bytes, span, point1 to point5
inline constexpr int kLongGroupBytes = 86;   // the head and three arrays of kLeadArrayLength numbers
inline constexpr int kLeadArrayLength = 12;  // 16-bit numbers in each array of a long group
inline constexpr int kMaxLongGroups = 4;     // groups 1 to 4
inline constexpr int kGroupFive = 5;         // the number of the short group behind the long ones
inline constexpr int kGroupSpanOffset = 2;   // bytes into a group
inline constexpr int kGroupPoint1Offset = 4; // bytes into a group; point2..point5 follow, 2 bytes apart

// Position tables (the beat table, then the mark table).
inline constexpr int kPositionEntryBytes = 3;  // position (16-bit), type (1 byte)
inline constexpr int kTableMarkerBytes = 2;
inline constexpr std::uint16_t kTableEnd = 0xFFFF;  // ends a table and the group lists
inline constexpr int kMaxBeatEntries = 255;  // entries before the beat table's marker
inline constexpr int kMaxMarkEntries = 511;  // entries before the mark table's marker

}  // namespace ecgplug::format
