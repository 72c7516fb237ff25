/*
 * Answers the read items that come from the waveform section and from the decoded waveforms.
 * Header groups, beat table and mark table are read straight from the record: a locating step
 * finds the table, a scan counts its entries, and the values are converted to host order. The mark
 * table is found through the beat table, so without a beat table no mark item answers. Decoded
 * leads and reference beats are left to copy functions that work on the record context.
 */
#include "wave_items.h"

#include "record/record_view.h"
#include "record/byte_order.h"
#include "record/record_context.h"
#include "wave/wave_block.h"

namespace ecgplug {

namespace {

inline constexpr std::int32_t kU16Size = 2;
inline constexpr std::uint8_t kTypeBitsOfItem3718 = 0x87;  // bits 0, 1, 2 and 7

std::uint8_t* bufferAt(void* buffer, std::int32_t u16Index) {
    return static_cast<std::uint8_t*>(buffer) + 2 * static_cast<std::size_t>(u16Index);
}

std::int32_t deliverU16(void* buffer, std::uint16_t value) {
    storeHost16(buffer, value);
    return kU16Size;
}

// Points count from 1 and take two bytes each, so point 3 starts 4 bytes behind point 1.
std::uint16_t groupPoint(const std::uint8_t* group, int point) {
    return loadBe16(group + kGroupPoint1Offset + 2 * (point - 1));
}

// Low 16 bits of twice the signed difference of two unsigned points.
std::uint16_t doubledDifference(const std::uint8_t* group, int minuend, int subtrahend) {
    // The subtraction is done in 32 bits, so it may go negative before the cut: points 10 and 13
    // give -3, doubled -6, stored as 65530.
    const std::int32_t difference = std::int32_t{groupPoint(group, minuend)} - groupPoint(group, subtrahend);
    return static_cast<std::uint16_t>(2 * difference);
}

std::uint16_t headerGroupValue(std::uint32_t item, const std::uint8_t* group) {
    switch (item) {
        // The product is cut to 16 bits: a span of 20000 gives 80000, which is stored as 14464.
        case 3712: return static_cast<std::uint16_t>(4 * std::uint32_t{loadBe16(group + kGroupSpanOffset)});
        case 3713: return doubledDifference(group, 2, 1);
        case 3714: return doubledDifference(group, 3, 1);
        case 3715: return doubledDifference(group, 4, 3);
        case 3716: return doubledDifference(group, 5, 3);
        default: return groupPoint(group, static_cast<int>(item - 3724));  // 3725 to 3729
    }
}

// The beat table's start as a record offset, or kNoSection.
std::int64_t beatTableOffset(RecordView& view) {
    const std::uint8_t* table = locateBeatTable(view);
    return table == nullptr ? kNoSection : recordOffsetOf(view.ctx, table);
}

// P(j) of item 3719: 4 x position plus twice the type's bits 4 and 5, kept to 16 bits.
std::uint16_t beatPoint(const std::uint8_t* entry) {
    // Position 100 with type byte 0x30 gives 400 + 2 * 3 = 406.
    return static_cast<std::uint16_t>(4 * std::uint32_t{loadBe16(entry)} + 2 * ((entry[2] >> 4) & 3));
}

}  // namespace

// Takes only items 3712 to 3716 and 3725 to 3729; a number between the two ranges would reach
// headerGroupValue with a null group. The index matters to the first range only.
std::int32_t readHeaderGroupItem(RecordView& view, std::uint32_t item, std::int32_t index, void* buffer,
                                 std::int32_t bufferSize) {
    if (locateBlock(view, 3) == nullptr) return 0;
    const std::uint8_t* group = nullptr;
    if (item <= 3716) {
        // An absent group answers 0 even to a size query.
        group = locateGroup(view, index);
        if (group == nullptr) return 0;
    }
    // For 3725 to 3729 the size is answered before group 0 is located, so a size query can succeed
    // where the read itself answers 0.
    if (buffer == nullptr) return kU16Size;
    if (bufferSize < kU16Size) return 0;
    if (item >= 3725) {
        // Group 0 is always present, but may lie past the end of a truncated record.
        group = locateGroup(view, 0);
        if (group == nullptr) return 0;
    }
    return deliverU16(buffer, headerGroupValue(item, group));
}

std::int32_t readBeatTableItem(RecordView& view, std::uint32_t item, void* buffer, std::int32_t bufferSize,
                               std::int32_t distanceLimit) {
    RecordContext* ctx = view.ctx;
    if (locateBlock(view, 3) == nullptr) return 0;
    const std::int64_t table = beatTableOffset(view);
    if (table == kNoSection) return 0;
    if (item == 3717) {
        if (buffer == nullptr) return kU16Size;
        if (bufferSize < kU16Size) return 0;
        return deliverU16(buffer, static_cast<std::uint16_t>(scanPositionTable(ctx, table, kBeatScanLimit).entries));
    }

    // The size query and the copy share this one limited count, so a buffer of the size answered
    // always holds the values written below.
    const std::int32_t limit = item == 3719 ? distanceLimit : kBeatScanLimit;
    const std::int32_t count = scanPositionTable(ctx, table, limit).entries;
    if (buffer == nullptr) return 2 * count;
    if (bufferSize < 2 * count) return 0;
    if (item == 3718) {
        for (std::int32_t i = 0; i < count; ++i) {
            storeHost16(bufferAt(buffer, i), scannedEntry(ctx, table, i)[2] & kTypeBitsOfItem3718);
        }
        return 2 * count;
    }
    // An empty table ends here, because the steps below read entry 0 unconditionally.
    if (count == 0) return 0;
    // The first value leaves out the type bits that the later ones carry.
    const std::uint8_t* first = scannedEntry(ctx, table, 0);
    storeHost16(bufferAt(buffer, 0), static_cast<std::uint16_t>(4 * std::uint32_t{loadBe16(first)}));
    // Distances start from the point with its type bits, not from the value just stored: entries
    // 100 (type 0x10) and 130 (type 0) store 400, then 520 - 402 = 118.
    std::uint16_t previous = beatPoint(first);
    for (std::int32_t k = 1; k < count; ++k) {
        const std::uint16_t point = beatPoint(scannedEntry(ctx, table, k));
        // The difference is taken modulo 65536, so a point that wrapped still gives the right
        // distance: from 65500 to 100 is 136.
        storeHost16(bufferAt(buffer, k), static_cast<std::uint16_t>(point - previous));
        previous = point;
    }
    return 2 * count;
}

// The size needs only the beat table; a missing mark table or an index out of range shows up as 0
// once a buffer is given.
std::int32_t readMarkTableItem(RecordView& view, std::uint32_t item, std::int32_t index, void* buffer,
                               std::int32_t bufferSize) {
    RecordContext* ctx = view.ctx;
    const std::int64_t beatTable = beatTableOffset(view);
    if (beatTable == kNoSection) return 0;
    const std::int32_t size = item == 4079 ? 1 : kU16Size;
    if (buffer == nullptr) return size;
    if (bufferSize < size) return 0;

    const std::int64_t markTable = markTableBehind(ctx, beatTable);
    if (markTable == kNoSection) return 0;
    const TableScan marks = scanPositionTable(ctx, markTable, kMarkTablePositions);
    // Without this flag from the scan even the count item answers 0, so a count is delivered only
    // for a marked table.
    if (!marks.marked) return 0;
    if (item == 4077) return deliverU16(buffer, static_cast<std::uint16_t>(marks.entries));
    if (index < 0 || index >= marks.entries) return 0;
    const std::uint8_t* entry = scannedEntry(ctx, markTable, index);
    if (item == 4078) return deliverU16(buffer, loadBe16(entry));
    *static_cast<std::uint8_t*>(buffer) = entry[2];
    return 1;
}

std::int32_t readDecodedWaveItem(RecordView& view, std::uint32_t item, void* buffer, std::int32_t bufferSize) {
    RecordContext* ctx = view.ctx;
    // The copy functions count 16-bit values, hence the factor 2 for bytes. Item 3720 must be
    // tested before the ranges, or it would be taken for rhythm lead 20.
    if (item == 3720) return 2 * copyReferenceBeats(ctx, buffer, bufferSize);
    if (item >= 3730) {
        // Leads count from 0 in both ranges: 3730 and 3700 are lead 0, 3741 and 3711 are lead 11.
        return 2 * copyReferenceLead(ctx, buffer, bufferSize, static_cast<std::int16_t>(item - 3730));
    }
    return 2 * copyRhythmLead(ctx, buffer, bufferSize, static_cast<std::int32_t>(item - 3700));
}

}  // namespace ecgplug
