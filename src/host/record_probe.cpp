/*
 * Asks the library what a loaded record is and puts the answer into words. probeRecord starts with
 * the validity call, which can remove a prefix and so shift the held bytes; only then does it
 * query the layout and read the length and checksums. checksumDiffers and recordProblem judge the
 * finished probe and do not touch the record.
 */
#include "host/record_probe.h"

#include <cstdio>

#include "items/item_table.h"
#include "host/record_frame.h"

namespace ecgplug::host {

namespace {

namespace items = ecgplug::items;

// The first item that only `layout`'s catalogues know, read and write alike, and
// whose size query answers without a buffer: the item table says which. Its size
// query tells which catalogue serves the record; nothing is read or written.
constexpr std::uint16_t onlyIn(items::Layout layout) {
    const items::Layout other = layout == items::Layout::Compact ? items::Layout::Extended : items::Layout::Compact;
    for (const items::ItemRow& row : items::itemTable()) {
        const items::ReadWay& read = row.read[items::layoutIndex(layout)];
        // A row must be exclusive in both directions, and its size answer positive, because
        // servingLayoutOf takes a positive answer as proof of the layout.
        if (items::readsIn(row, layout) && items::writesIn(row, layout) && !items::readsIn(row, other) &&
            !items::writesIn(row, other) && read.sizeAnswer > 0)
            return row.code;
    }
    return 0;
}
constexpr std::uint16_t kExtendedOnlyItem = onlyIn(items::Layout::Extended);
constexpr std::uint16_t kCompactOnlyItem = onlyIn(items::Layout::Compact);
// 0 means that no row qualified; the build stops here, so servingLayoutOf never queries with it.
static_assert(kExtendedOnlyItem != 0 && kCompactOnlyItem != 0);

Layout servingLayoutOf(HostRecord& record) {
    // The set function is asked only when neither item gets a positive answer from the get
    // function.
    for (const efDataFunction query : {efGetData, efSetData}) {
        if (query(contextOf(record), kExtendedOnlyItem, 0, nullptr, 0) > 0) return Layout::Extended;
        if (query(contextOf(record), kCompactOnlyItem, 0, nullptr, 0) > 0) return Layout::Compact;
    }
    return Layout::Neither;
}

}  // namespace

const char* layoutName(Layout layout) {
    switch (layout) {
        case Layout::Compact: return "Compact";
        case Layout::Extended: return "Extended";
        case Layout::Neither: break;
    }
    return "neither";
}

RecordProbe probeRecord(HostRecord& record, std::int64_t fileBytes, bool withChecksum) {
    RecordProbe probe;
    probe.fileBytes = fileBytes;
    probe.valid = isValidRecord(record);
    // The other fields keep their defaults, so the functions below test `valid` before they rely
    // on them.
    if (!probe.valid) return probe;
    probe.layout = servingLayoutOf(record);

    const auto held = heldBytes(record);
    probe.totalLength = storedTotalLength(held);
    // A stated 2000 bytes with 1500 held is truncated; 1500 stated with 2000 held is not, as files
    // may carry trailing bytes.
    probe.truncated = probe.totalLength && *probe.totalLength > held.size();
    probe.storedChecksum = storedChecksum(held);

    if (withChecksum) probe.recomputedChecksum = recomputedChecksum(record);
    return probe;
}

Layout recordLayout(HostRecord& record) { return isValidRecord(record) ? servingLayoutOf(record) : Layout::Neither; }

std::optional<std::uint16_t> recomputedChecksum(const HostRecord& record) {
    HostRecord copy;
    // updateChecksum writes into the record it is given, so working on the caller's would
    // overwrite the stored value this is compared with.
    placeRecord(copy, heldBytes(record));
    if (!updateChecksum(copy)) return std::nullopt;
    return storedChecksum(heldBytes(copy));
}

bool checksumDiffers(const RecordProbe& probe) {
    // A truncated record has no recomputed checksum; its truncation is reported instead.
    return probe.valid && probe.recomputedChecksum && probe.storedChecksum != probe.recomputedChecksum;
}

std::string checksumProblem(const RecordProbe& probe) {
    const auto hex = [](std::optional<std::uint16_t> value) {
        if (!value) return std::string("none");
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", *value);
        return std::string(text);
    };
    return "stored checksum " + hex(probe.storedChecksum) + " differs from the record's bytes (" +
           hex(probe.recomputedChecksum) + ")";
}

std::optional<std::string> recordProblem(const RecordProbe& probe) {
    // Tested before validity, so that an empty file is not reported as too short.
    if (probe.fileBytes == 0) return "empty file";
    if (!probe.valid) {
        if (probe.fileBytes < kSmallestRecordFile)
            return "too short to be a record (" + std::to_string(probe.fileBytes) + " bytes, at least " +
                   std::to_string(kSmallestRecordFile) + " needed)";
        return "not a record (the bytes fit neither record layout)";
    }
    if (probe.truncated)
        return "truncated record (it states " + std::to_string(*probe.totalLength) + " bytes, the file holds " +
               std::to_string(probe.fileBytes) + ")";
    return std::nullopt;
}

}  // namespace ecgplug::host
