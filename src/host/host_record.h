// One record as a host program holds it: a RecordContext laid out as
// include/ecgplug.h describes (the host's own bytes, the waveBlock pointer,
// recordLength, then the record with room to grow) and its WaveBlock. Everything
// the host layer learns about a record it asks through efGetData and efSetData.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ecgplug.h"

namespace ecgplug::host {

struct HostRecord {
    std::vector<std::uint8_t> context;    // RecordContext: 178 bytes, the record, 255 bytes of room
    // ECGPLUG_WAVEBLOCK_SIZE bytes from the first decode on; none before (the
    // waveform items then answer 0, as they do before any decode).
    std::vector<std::uint8_t> waveBlock;
};

// Puts `bytes` into `record` as a host does: a fresh context with growth room,
// recordLength = bytes.size(), no WaveBlock until a decode. The vectors are reused.
void placeRecord(HostRecord& record, std::span<const std::uint8_t> bytes);

RecordContext* contextOf(HostRecord& record);

// recordLength as the library leaves it (it grows with a text rewrite).
std::int32_t recordLength(const HostRecord& record);

// The record bytes the host holds: recordLength bytes from context offset 178.
std::span<const std::uint8_t> heldBytes(const HostRecord& record);

// A record file is never larger than this: totalLength is 16 bits, plus a
// 128-byte "HDR" prefix. Anything bigger is refused before it is read.
inline constexpr std::int64_t kLargestRecordFile = 65535 + 128;

// Below this many bytes a file cannot hold blocks 0 to 2 of either layout (the
// smallest, Compact with an empty text field, ends at byte 315).
inline constexpr std::int64_t kSmallestRecordFile = 316;

// --- items through the exports ----------------------------------------------

// Item 5000: 1 when the record has either layout. The first call of any item
// also removes an "HDR" prefix in place.
bool isValidRecord(HostRecord& record);

// Reads one item: a size query, then a read with a buffer of that size plus
// `extraBytes`. Nothing when the item answers 0 to either call. The answer holds
// the whole buffer; `answered` (if given) receives the read's result.
std::optional<std::vector<std::uint8_t>> readItem(HostRecord& record, std::uint16_t code,
                                                  std::int32_t index = 0, std::int32_t extraBytes = 0,
                                                  std::int32_t* answered = nullptr);

// Writes one item; the library's answer (0 is its only failure signal).
std::int32_t writeItem(HostRecord& record, std::uint16_t code, std::span<const std::uint8_t> value);

// Item 3836 into the record's WaveBlock (made on the first decode); true when
// the waveforms decoded.
bool decodeWaveforms(HostRecord& record);

// Item 5001: recompute the stored checksum.
bool updateChecksum(HostRecord& record);

}  // namespace ecgplug::host
