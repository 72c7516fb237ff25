// Internal: the waveform section (block 3) and how to find its parts.
//
//   section offset
//   0        82 bytes not interpreted
//   82, 84   spanBefore, spanAfter
//   86       header group 0 (short, 14 bytes), always present
//   100      long groups 1..n (86 bytes each), then 0xFFFF
//   102+86n  group 5 (short) when its first word is not 0xFFFF, then 0xFFFF
//   104+86n+14g  beat table: 3-byte PositionEntry records, then 0xFFFF
//   then     mark table, same form
//   then     reference stream, lead streams 0..7 (each streamLength bytes)
//
// Every position is checked against recordLength: whatever would lie past the end
// of the record is answered as missing.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "format/section.h"
#include "format/streams.h"
#include "record/record_context.h"
#include "record/record_view.h"

namespace ecgplug {

// Section offsets, group and table sizes.
using format::kFirstLongGroupOffset;
using format::kGroupFive;
using format::kGroupPoint1Offset;
using format::kGroupSpanOffset;
using format::kGroupZeroOffset;
using format::kLongGroupBytes;
using format::kMaxLongGroups;
using format::kPositionEntryBytes;
using format::kShortGroupBytes;
using format::kSpanAfterOffset;
using format::kSpanBeforeOffset;
using format::kTableEnd;
using format::kTableMarkerBytes;

// Streams.
using format::kLeadStreamCount;
using format::kMaxLeadStreamLength;
using format::kMaxReferenceStreamLength;
using format::kMinStreamLength;

// The section itself is found by the record view (sectionStart): the Extended
// start wins on a record of both layouts.

// The chain of header groups behind group 0, as far as the record holds it.
struct GroupChain {
    std::int32_t longGroups;  // long groups known present (0 to 4)
    bool complete;            // the chain's end lies inside the record: longGroups is final
    bool groupFive;           // group 5 present (meaningful only when complete)
};
GroupChain scanGroupChain(RecordContext* ctx, std::int64_t section);

// Header group 0 to 5 of the section at record offset `section`: null when the
// group is absent, lies (in part) past the record's end, or groupIndex is outside 0 to 5.
std::uint8_t* groupInSection(RecordContext* ctx, std::int64_t section, std::int32_t groupIndex);

// Record offset of the beat table of the section at `section`, or kNoSection when
// the group chain or the table's first word lies past the record's end.
std::int64_t beatTableInSection(RecordContext* ctx, std::int64_t section);

// Start of header group `groupIndex` (0 to 5) inside the record, or null.
std::uint8_t* locateGroup(RecordView& view, std::int32_t groupIndex);

// Start of the beat table, or null for a record of neither layout or a table whose
// first word lies past the record's end.
std::uint8_t* locateBeatTable(RecordView& view);

// A PositionEntry table scanned for its end marker at no more than `limit` positions.
struct TableScan {
    std::int32_t entries;  // whole entries before the marker, the limit or the record's end
    bool marked;           // the 0xFFFF marker was found, inside the record, within the limit
};
TableScan scanPositionTable(RecordContext* ctx, std::int64_t table, std::int32_t limit);

// Entry i (below scan.entries) of a table scanned from record offset `table`:
// the scan has checked that it lies inside the record.
inline const std::uint8_t* scannedEntry(RecordContext* ctx, std::int64_t table, std::int32_t i) {
    return recordBytes(ctx) + table + std::int64_t{kPositionEntryBytes} * i;
}

// Record offset right behind the marker of a table scanned with marked == true.
inline std::int64_t behindTable(std::int64_t table, const TableScan& scan) {
    return table + std::int64_t{kPositionEntryBytes} * scan.entries + kTableMarkerBytes;
}

// The mark table that follows the beat table at `beatTable`, or kNoSection when
// the beat table has no marker among its first 256 positions inside the record.
inline constexpr std::int32_t kBeatTablePositions = format::kMaxBeatEntries + 1;  // the marker's place included
inline constexpr std::int32_t kMarkTablePositions = format::kMaxMarkEntries + 1;
std::int64_t markTableBehind(RecordContext* ctx, std::int64_t beatTable);

// One coded stream inside the record.
struct StreamSpan {
    const std::uint8_t* bytes;  // its streamLength field; null when there is no such stream
    std::int64_t offset;        // record offset of bytes
    std::uint16_t length;       // streamLength: bytes, the field included
};

// The stream at record offset `offset`, whole inside the record, with a
// streamLength from 2 to `maxLength`; bytes null and length 0 when there is none such.
StreamSpan streamAt(RecordContext* ctx, std::int64_t offset, std::uint16_t maxLength);

}  // namespace ecgplug
