// Internal to the writer: a whole record of either layout from plain field values.
//
//   [128-byte "HDR" prefix]  block 0 | block 1 | block 2 (ends with textLength)
//   | variable text | (Extended: extraLength, extra block) | block 3 = wave section
//
// Offsets come from items/fields.h, the same map the catalogues use. totalLength,
// sectionLength, textLength, extraLength and the checksum are set by the writer.
#pragma once

#include <cstdint>

#include "items/fields.h"
#include "record/layout.h"
#include "wave_section.h"
#include "writer_error.h"

namespace ecgplug::writer {

// A date group as the date items carry it (five record bytes).
struct DateValue {
    std::uint16_t year;      // 1981 to 2080; 0 leaves all five bytes 0 (the empty date)
    std::uint8_t parts[4];   // the bytes that the read item delivers as its output bytes 2 to 5
};

// Bytes that the record carries as given; texts end at their first 0 byte.
struct RecordFields {
    // Block 0.
    char text3001[13];       // up to 12 characters in Compact (stored twice), 11 in Extended
    DateValue firstDate;     // item 3009
    DateValue secondDate;    // items 3280, 3852, 4089
    std::uint16_t number3211;  // stored low byte first
    std::uint8_t raw3383[10];
    // Block 1.
    char text3470[41];
    std::uint8_t byte3346;
    std::uint8_t raw3019[2];
    std::uint8_t raw3839[2];
    std::uint8_t byte3840;   // Compact only
    std::uint8_t byte3841;   // Compact only
    std::uint8_t byte3842;   // Compact only
    char char3281;
    std::uint8_t code3004;   // 0, 1 or 2
    std::uint8_t byte3306;
    std::uint8_t raw3005[2];
    std::uint8_t raw3007[3];
    std::uint8_t raw3006[3];
    char digits3209[3];      // item 3003's first number, three characters
    char digits3208[3];      // item 3003's second number
    std::uint8_t byte3010;
    std::uint8_t byte3011;
    char text3002[21];       // up to 20 characters, stored space-padded as item 3002 writes it
    char text3012[11];       // Extended only
    char text3016[21];       // Extended only
    char text3017[21];       // Extended only
    char text3382[21];
    // Block 2.
    std::uint16_t numbers3582[10];
    std::uint16_t number3596;
    std::uint8_t table12[fields::kTable12Entries][fields::kTable12EntrySize];
    std::uint16_t number3605;  // Compact only
    std::uint8_t raw3210[2];
    std::uint8_t table8[fields::kTable8Entries][fields::kTable8EntrySize];  // Compact only
};

struct ByteView {
    const std::uint8_t* bytes;  // may be null when length is 0
    std::int32_t length;
};

struct RecordContents {
    RecordLayout layout;        // Compact or Extended
    RecordFields fields;
    ByteView text;              // the variable text field, 0 to 255 bytes
    ByteView extra;             // the Extended extra block (ignored in Compact)
    const WaveSection* section; // null: block 3 is empty
    bool headerPrefix;          // put a 128-byte prefix beginning with "HDR" in front
};

// Writes the record at `out` (null: only the size is computed). The result is
// the number of bytes written, the prefix included; on BufferTooSmall it is the
// number needed. Errors: BadLayout, TextTooLong, RecordTooLong, DateOutOfRange,
// and those of writeWaveSection.
WriteResult writeRecord(const RecordContents& contents, std::uint8_t* out, std::int32_t capacity);

// The year byte that the read items map back to `year` (1981 to 2080), or -1.
std::int32_t storedYear(std::uint16_t year);

}  // namespace ecgplug::writer
