// What a host tells about a loaded record before it reads any field: whether it
// is a record, which catalogue serves it, whether the file holds all of it, and
// its checksum as stored and as item 5001 recomputes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/host_record.h"

namespace ecgplug::host {

// The catalogue the library picks for the record: Extended when the record passes
// the Extended test (also when it passes both), Compact when only that one.
enum class Layout { Compact, Extended, Neither };

const char* layoutName(Layout layout);

struct RecordProbe {
    std::int64_t fileBytes = 0;
    bool valid = false;                          // item 5000
    Layout layout = Layout::Neither;
    std::optional<std::uint16_t> totalLength;    // as the record states it
    bool truncated = false;                      // totalLength above the bytes held
    std::optional<std::uint16_t> storedChecksum;
    std::optional<std::uint16_t> recomputedChecksum;  // item 5001 on a copy
};

// The catalogue that serves the record (after item 5000 removed any prefix).
Layout recordLayout(HostRecord& record);

// The checksum item 5001 computes for the record's bytes, on a copy; nothing
// when it cannot (a truncated record).
std::optional<std::uint16_t> recomputedChecksum(const HostRecord& record);

// Runs item 5000 (which removes an "HDR" prefix in place), tells the layout by
// which catalogue answers, and recomputes the checksum on a copy of the record.
// Without `withChecksum` the recomputed checksum is left out (for a caller that
// asks it later, when it needs it).
RecordProbe probeRecord(HostRecord& record, std::int64_t fileBytes, bool withChecksum = true);

// The stored checksum differs from the one item 5001 computes for the bytes.
bool checksumDiffers(const RecordProbe& probe);
// "stored checksum 0x1234 differs from the record's bytes (0x1235)".
std::string checksumProblem(const RecordProbe& probe);

// One clear phrase for a record that cannot be used ("not a record ..."), or
// nothing when it is a record whose file holds all of it.
std::optional<std::string> recordProblem(const RecordProbe& probe);

}  // namespace ecgplug::host
