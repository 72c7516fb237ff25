/*
 * Examines a placed record and gathers the findings in a RecordProbe, which the other functions
 * turn into phrases without going back to the record. The probe asks for validity first, then the
 * layout, the stated length and the checksums. Damage that makes a file unusable comes from
 * recordProblem(), while a differing checksum is kept apart as something a caller may merely warn
 * about.
 */
#include "record_probe.h"

#include <cstdio>

#include "console.h"
#include "record_frame.h"

namespace ecgcli {

namespace {

// Items that only one layout's catalogues know, read and write alike: a text of
// the Extended block 1 and a byte of the Compact one. Their size queries tell
// which catalogue serves the record; nothing is read or written.
constexpr std::uint16_t kExtendedOnlyItem = 3016;
constexpr std::uint16_t kCompactOnlyItem = 3840;

// Asks the read catalogue first and the write catalogue second, each with a null buffer of size 0.
// A positive answer means that the catalogue knows the item, and the first one settles the layout.
Layout servingLayout(HostRecord& record) {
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

RecordProbe probeRecord(HostRecord& record, std::int64_t fileBytes) {
    RecordProbe probe;
    probe.fileBytes = fileBytes;
    probe.valid = isValidRecord(record);
    // An invalid record keeps the defaults in the remaining fields, so those mean something only
    // when `valid` is set.
    if (!probe.valid) return probe;
    probe.layout = servingLayout(record);

    const auto held = heldBytes(record);
    probe.totalLength = storedTotalLength(held);
    // A record stating 5000 bytes with 4800 held is truncated; one without a stated length is not
    // counted as such.
    probe.truncated = probe.totalLength && *probe.totalLength > held.size();
    probe.storedChecksum = storedChecksum(held);

    // updateChecksum() works on a second record, so the caller's record is not the one being
    // resealed.
    HostRecord copy;
    placeRecord(copy, held);
    if (updateChecksum(copy)) probe.recomputedChecksum = storedChecksum(heldBytes(copy));
    return probe;
}

bool checksumDiffers(const RecordProbe& probe) {
    // A truncated record has no recomputed checksum; its truncation is reported instead.
    return probe.valid && probe.recomputedChecksum && probe.storedChecksum != probe.recomputedChecksum;
}

std::string checksumProblem(const RecordProbe& probe) {
    const auto hex = [](std::optional<std::uint16_t> value) {
        if (!value) return std::string("none");
        // "0x" and four digits take 6 characters and the terminator a seventh.
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", *value);
        return std::string(text);
    };
    return "stored checksum " + hex(probe.storedChecksum) + " differs from the record's bytes (" +
           hex(probe.recomputedChecksum) + ")";
}

void warnOnChecksum(const std::string& path, const RecordProbe& probe) {
    if (checksumDiffers(probe)) reportFileError(path, "warning: " + checksumProblem(probe) + "; the record may be damaged");
}

// The order goes from the most specific phrase to the general one: an empty or short file is also
// invalid, and would otherwise get the vaguer message. `truncated` implies that totalLength is
// present, so it can be dereferenced.
std::optional<std::string> recordProblem(const RecordProbe& probe) {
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

}  // namespace ecgcli
