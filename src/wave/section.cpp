#include "section.h"

#include "record/byte_order.h"

namespace ecgplug {

namespace {

// The word at record offset `offset`; false when it lies past the record's end.
bool wordAt(RecordContext* ctx, std::int64_t offset, std::uint16_t& word) {
    const std::uint8_t* p = recordSpan(ctx, offset, 2);
    if (p == nullptr) return false;
    word = loadBe16(p);
    return true;
}

std::int64_t longGroupOffset(std::int64_t section, std::int32_t group) {
    return section + kFirstLongGroupOffset + std::int64_t{kLongGroupBytes} * (group - 1);
}

// Section offset of the long groups' end marker.
std::int64_t longGroupsEnd(std::int64_t section, std::int32_t longGroups) {
    return longGroupOffset(section, longGroups + 1);
}

}  // namespace

GroupChain scanGroupChain(RecordContext* ctx, std::int64_t section) {
    GroupChain chain{0, false, false};
    std::uint16_t word = 0;
    for (std::int32_t k = 1; k <= kMaxLongGroups; ++k) {
        if (!wordAt(ctx, longGroupOffset(section, k), word)) return chain;
        if (word == kTableEnd) break;
        chain.longGroups = k;
    }
    // After four long groups their end marker is not examined: group 5's first
    // word follows it either way.
    if (!wordAt(ctx, longGroupsEnd(section, chain.longGroups) + 2, word)) return chain;
    chain.complete = true;
    chain.groupFive = word != kTableEnd;
    return chain;
}

std::uint8_t* groupInSection(RecordContext* ctx, std::int64_t section, std::int32_t groupIndex) {
    if (section == kNoSection) return nullptr;
    // Group 0 is always taken as present; its first word is never tested.
    if (groupIndex == 0) return recordSpan(ctx, section + kGroupZeroOffset, kShortGroupBytes);
    if (groupIndex < 0 || groupIndex > kGroupFive) return nullptr;
    const GroupChain chain = scanGroupChain(ctx, section);
    if (groupIndex <= kMaxLongGroups) {
        // A long group is present when it and every group before it are, which the
        // scan has seen even when it stopped at the record's end further on.
        if (groupIndex > chain.longGroups) return nullptr;
        return recordSpan(ctx, longGroupOffset(section, groupIndex), kLongGroupBytes);
    }
    if (!chain.complete || !chain.groupFive) return nullptr;
    return recordSpan(ctx, longGroupsEnd(section, chain.longGroups) + 2, kShortGroupBytes);
}

std::int64_t beatTableInSection(RecordContext* ctx, std::int64_t section) {
    if (section == kNoSection) return kNoSection;
    const GroupChain chain = scanGroupChain(ctx, section);
    if (!chain.complete) return kNoSection;
    // Past group 5 when present and the short list's marker, which is not tested.
    const std::int64_t table = longGroupsEnd(section, chain.longGroups) + 2 +
                               (chain.groupFive ? kShortGroupBytes : 0) + kTableMarkerBytes;
    return recordSpan(ctx, table, kTableMarkerBytes) != nullptr ? table : kNoSection;
}

std::uint8_t* locateGroup(RecordView& view, std::int32_t groupIndex) {
    return groupInSection(view.ctx, sectionStart(view), groupIndex);
}

std::uint8_t* locateBeatTable(RecordView& view) {
    const std::int64_t table = beatTableInSection(view.ctx, sectionStart(view));
    if (table == kNoSection) return nullptr;
    return recordSpan(view.ctx, table, kTableMarkerBytes);
}

TableScan scanPositionTable(RecordContext* ctx, std::int64_t table, std::int32_t limit) {
    TableScan scan{0, false};
    for (std::int32_t i = 0; i < limit; ++i) {
        const std::int64_t entry = table + std::int64_t{kPositionEntryBytes} * i;
        std::uint16_t position = 0;
        if (!wordAt(ctx, entry, position)) return scan;
        // Only the two marker bytes exist at the table's end.
        if (position == kTableEnd) {
            scan.marked = true;
            return scan;
        }
        if (recordSpan(ctx, entry, kPositionEntryBytes) == nullptr) return scan;
        scan.entries = i + 1;
    }
    return scan;
}

std::int64_t markTableBehind(RecordContext* ctx, std::int64_t beatTable) {
    const TableScan beats = scanPositionTable(ctx, beatTable, kBeatTablePositions);
    return beats.marked ? behindTable(beatTable, beats) : kNoSection;
}

StreamSpan streamAt(RecordContext* ctx, std::int64_t offset, std::uint16_t maxLength) {
    const StreamSpan none{nullptr, offset, 0};
    std::uint16_t length = 0;
    if (!wordAt(ctx, offset, length)) return none;
    // A length below 2 would not even cover its own field and would stall the walk.
    if (length < kMinStreamLength || length > maxLength) return none;
    const std::uint8_t* bytes = recordSpan(ctx, offset, length);
    if (bytes == nullptr) return none;
    return {bytes, offset, length};
}

}  // namespace ecgplug
