// Test support: the decoding core written out step by step in the record
// format's own terms (a byte-and-bit-count reader, 13-cell working rows, one
// lead at a time, 16-cell output rows), as slow and plain as it can be. The
// library's core is compared with it on many inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "wave/core.h"

namespace ecgtest::plain {

struct Reader {
    const std::uint8_t* stream;
    std::int32_t streamLength;  // signed 16-bit
    std::int32_t cursor;        // byte whose bits are being taken; 1 before the first
    std::uint8_t currentByte;   // bit 7 is the bit just read
    int bitsLeft;               // bits of currentByte not yet taken
};

void start(Reader& reader, const std::uint8_t* stream);
bool exhausted(const Reader& reader);
int readBit(Reader& reader);
std::int32_t readEscape(Reader& reader);
std::int32_t readRunValue(Reader& reader, int runLimit);

// y[0..2n-1] by the filter's formula, edges held, from a separate input.
std::vector<std::int16_t> interpolate(const std::vector<std::int16_t>& x, std::int32_t divisor);

inline constexpr int kWorkingCells = 13;

// Row storage shared by the 13-cell working rows and the 16-cell output rows.
struct RowMatrix {
    std::int16_t* rows;      // cells, row after row
    std::uint16_t capacity;  // output rows the storage holds
    std::uint16_t rowCount;  // rows in use
};

// reference: 7200 samples; writes samples 0-2399.
void decodeReferenceStream(const std::uint8_t* stream, std::int16_t* reference);
// Cell 1 + lead of working rows 0 to rowCount - 1.
void decodeLeadStream(const std::uint8_t* stream, std::int16_t* workingRows, int lead, std::int32_t rowCount);
// Adds lead `lead`'s half-rate beat (reference samples 300 x lead on) at every
// re-inserted beat. Changes outside rows 0 to rowCount - 1 or needing samples
// outside the lead's 300 are left out.
void reinsertReferenceBeat(const ecgplug::BeatEntry* beatTable, const std::int16_t* reference,
                           std::int16_t* workingRows, int lead, std::int32_t rowCount);

// The whole sequence in the rhythm's row storage. 0: done (rowCount =
// 2 x halfRateRows, output rows hold leads 0-7 in cells 4-11, cells 1-3 and
// 12-15 are 0; reference at full rate, byteCount 14402). -1: capacity below
// 2 x halfRateRows, nothing read or changed.
std::int32_t decodeWaveStreams(const ecgplug::CodedStreams& streams, const ecgplug::BeatEntry* beatTable,
                               RowMatrix& rhythm, ecgplug::ReferenceBuffer& reference);

// Limb leads into cells 12 to 15 of each output row, one row and one formula
// at a time, in 32 bits then cut to 16.
void deriveRhythmLeads(std::int16_t* outputRows, std::int32_t rowCount);
// Each of cells 4 to 15 loses its mean, all twelve means taken first; no rows,
// no change.
void removeRhythmMeans(std::int16_t* outputRows, std::int32_t rowCount);

}  // namespace ecgtest::plain
