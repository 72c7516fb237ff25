// Internal to the writer: the waveform section (block 3) as plain values, and its
// assembly into bytes.
//
//   0    82 bytes kept as given          86   header group 0 (14 bytes)
//   82   spanBefore                      100  long groups 1..n (86 bytes each), 0xFFFF
//   84   spanAfter                            group 5 when present (14 bytes), 0xFFFF
//   then the beat table (3 bytes an entry), 0xFFFF; the mark table, 0xFFFF;
//   the reference stream and lead streams 0 to 7, back to back.
#pragma once

#include <cstdint>

#include "format/leads.h"
#include "format/section.h"
#include "rates.h"
#include "writer_error.h"

namespace ecgplug::writer {

using format::kLeadArrayLength;
using format::kMaxLongGroups;
using format::kSectionLeadingBytes;
using format::kStoredLeadCount;
inline constexpr int kMaxBeats = format::kMaxBeatEntries;
inline constexpr int kMaxMarks = format::kMaxMarkEntries;

// The head of a header group: the whole short form (14 bytes).
struct HeaderGroupValues {
    std::uint8_t tag[2];     // kept as bytes; 0xFF 0xFF is refused for groups 1 to 5 (it ends the list)
    std::uint16_t span;      // half-rate samples (item 3712 reports 4 x span)
    std::uint16_t point1;    // item 3725; items 3713 to 3716 report doubled differences
    std::uint16_t point2;
    std::uint16_t point3;
    std::uint16_t point4;
    std::uint16_t point5;
};

// A long header group (86 bytes): the head and three arrays of 12 numbers.
struct LongGroupValues {
    HeaderGroupValues head;
    std::uint16_t leadArrayA[kLeadArrayLength];
    std::uint16_t leadArrayB[kLeadArrayLength];
    std::uint16_t leadArrayC[kLeadArrayLength];
};

// One entry of the beat or mark table.
struct PositionValue {
    std::uint16_t position;  // beat table: half-rate row of the beat's fiducial point
    std::uint8_t type;       // beat table: bits 0-2 kind (0 and 5 re-insert), bits 3-5 phase
};

// A whole coded stream as stored, its streamLength field included.
struct StreamView {
    const std::uint8_t* bytes;
    std::int32_t length;  // bytes at `bytes`; must equal the stream's own streamLength
};

struct WaveSection {
    std::uint8_t leading[kSectionLeadingBytes];  // section bytes 0 to 81, not interpreted by the library
    std::uint16_t spanBefore;                    // item 3723
    std::uint16_t spanAfter;                     // item 3724
    HeaderGroupValues group0;
    std::int32_t longGroupCount;                 // 0 to 4
    LongGroupValues longGroups[kMaxLongGroups];
    bool hasGroup5;
    HeaderGroupValues group5;
    std::int32_t beatCount;                      // 0 to 255; positions strictly increasing, below 2500 (half-rate rows)
    PositionValue beats[kMaxBeats];
    std::int32_t markCount;                      // 0 to 511
    PositionValue marks[kMaxMarks];
    StreamView referenceStream;                  // at most 12000 bytes
    StreamView leadStreams[kStoredLeadCount];    // at most 5000 bytes each
};

// Writes the section at `out` (null: only the size is computed). The result is
// the section's length; on BufferTooSmall it tells what was needed. Errors:
// TooManyGroups, TooManyEntries, ReservedMarker, BeatsOutOfOrder, BadStream,
// StreamTooLong, RecordTooLong (more than 65535 bytes).
WriteResult writeWaveSection(const WaveSection& section, std::uint8_t* out, std::int32_t capacity);

// Offsets of the parts of a section as writeWaveSection lays them out.
struct SectionOffsets {
    std::int32_t beatTable;
    std::int32_t markTable;
    std::int32_t referenceStream;
    std::int32_t leadStreams[kStoredLeadCount];
    std::int32_t end;
};
SectionOffsets sectionOffsets(const WaveSection& section);

}  // namespace ecgplug::writer
