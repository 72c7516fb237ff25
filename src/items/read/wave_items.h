// Internal: read items of the waveform section and of the decoded waveforms,
// served alike by both catalogues. Each answers as a catalogue entry does: 0 on
// failure, the size for a null buffer, otherwise the bytes delivered.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "items/item_table.h"
#include "wave/section.h"

namespace ecgplug {

// 3712 to 3716: values of header group `index` (span x 4, doubled differences of
// its points); 3725 to 3729: point1 to point5 of group 0.
std::int32_t readHeaderGroupItem(RecordView& view, std::uint32_t item, std::int32_t index, void* buffer,
                                 std::int32_t bufferSize);

// Positions looked at by the beat-table items before they stop counting.
using items::kBeatScanLimit;

// 3717: beat count; 3718: the entries' type bits 0-2 and 7; 3719: first position x 4,
// then successive distances. `distanceLimit` caps the count of item 3719.
std::int32_t readBeatTableItem(RecordView& view, std::uint32_t item, void* buffer, std::int32_t bufferSize,
                               std::int32_t distanceLimit);

// 4077: mark count; 4078, 4079: position and type of mark entry `index`.
std::int32_t readMarkTableItem(RecordView& view, std::uint32_t item, std::int32_t index, void* buffer,
                               std::int32_t bufferSize);

// 3700 to 3711: rhythm lead; 3730 to 3741: reference beat of one lead; 3720: all
// reference beats. Copied out of the WaveBlock; answers bytes.
std::int32_t readDecodedWaveItem(RecordView& view, std::uint32_t item, void* buffer, std::int32_t bufferSize);

}  // namespace ecgplug
