// Internal: the decoding core. Nine coded streams and a beat table in, eight
// full-rate leads (16-cell output rows) and eight full-rate reference beats out.
// core.cpp shows its stages; stream_decoder.h where the rows lie meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/section.h"
#include "platform/cpu_paths.h"

namespace ecgplug {

// One beat-table entry as the decode holds it (4 bytes).
struct BeatEntry {
    std::uint16_t position;  // half-rate row; 0xFFFF ends the table
    std::uint8_t type;       // bits 0-2 kind, bits 3-5 phase
    std::uint8_t zero;       // always 0
};

inline constexpr std::uint16_t kBeatTableEnd = format::kTableEnd;
using format::kMaxBeatEntries;  // entries before the terminating one
inline constexpr int kBeatTableCapacity = 257; // BeatEntry slots the decode driver holds

// Reference beats: byteCount, then 12 leads x 600 samples, lead-major.
struct ReferenceBuffer {
    std::uint16_t byteCount;      // bytes in use, these two included
    std::int16_t samples[7200];   // samples, lead after lead
};
static_assert(sizeof(ReferenceBuffer) == 14402);

// Row storage shared by the 13-cell working rows and the 16-cell output rows.
struct RowMatrix {
    std::int16_t* rows;      // cells, row after row
    std::uint16_t capacity;  // output rows the storage holds
    std::uint16_t rowCount;  // rows in use
};

// The nine coded streams, each in a zero-filled buffer of twice its length.
struct CodedStreams {
    std::uint16_t halfRateRows;            // rhythm rows per lead at half rate (2500)
    const std::uint8_t* referenceStream;   // streamLength, then code bytes
    const std::uint8_t* leadStreams[8];    // stored leads 0 to 7
};

inline constexpr int kOutputRowCells = 16;

// `beatTable` ends with an entry whose position is 0xFFFF.
// 0: done (rowCount = 2 x halfRateRows, output rows hold leads 0-7 in cells 4-11,
// reference at full rate with byteCount 14402). -1: capacity below
// 2 x halfRateRows, nothing read or changed. The decoder's context lives in the
// call, so decodes into different buffers may run at the same time.
std::int32_t decodeWaveStreams(const CodedStreams& streams, const BeatEntry* beatTable, RowMatrix& rhythm,
                               ReferenceBuffer& reference);

// Cells of working storage decodeWaveStreamsToLeads needs for `halfRateRows`
// rows: the quarter-rate values and the half-rate rhythm, 8 cells a row each.
constexpr std::size_t directDecodeCells(std::uint16_t halfRateRows) { return std::size_t{12} * halfRateRows; }

// The same decode with the rhythm written straight into `leads`: 12 areas of
// 2 x halfRateRows samples one after the other (lead k's from
// leads + 2 x halfRateRows x k; halfRateRows 1 to 6000), leads III, aVR, aVL and
// aVF derived and every area's mean removed, exactly as decodeWaveStreams,
// deriveRhythmLeads, removeRhythmMeans and the copy of cells 4 to 15 would
// leave them. `storage`: directDecodeCells(halfRateRows) cells, their contents
// any (every cell is written before it is read). The reference buffer as with
// decodeWaveStreams. Answers 0. `path` (tests pick each one the processor
// runs): the instructions used, never the samples.
std::int32_t decodeWaveStreamsToLeads(const CodedStreams& streams, const BeatEntry* beatTable, std::int16_t* storage,
                                      ReferenceBuffer& reference, std::int16_t* leads,
                                      platform::LanesPath path = platform::widestLanesPath());

// Limb leads III, aVR, aVL, aVF from I and II: reference leads 8-11, rhythm
// cells 12-15. Then each rhythm cell 4-15 loses its mean. Item 3836 takes only
// deriveReferenceLeads; the two rhythm steps finish a decodeWaveStreams row
// matrix (the encoder's tests and the benchmark), and decodeWaveStreamsToLeads
// must leave what they leave.
void deriveReferenceLeads(ReferenceBuffer& reference);
void deriveRhythmLeads(RowMatrix& rhythm);
void removeRhythmMeans(RowMatrix& rhythm);

}  // namespace ecgplug
