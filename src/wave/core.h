// Internal: the decoding core. Nine coded streams and a beat table in, the
// twelve full-rate rhythm leads (centred) and eight full-rate reference beats
// out. core.cpp shows its stages; stream_decoder.h where things lie meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/leads.h"
#include "format/section.h"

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

// The nine coded streams, each in a buffer of at least its streamLength bytes
// (the reader never looks behind them).
struct CodedStreams {
    std::uint16_t halfRateRows;            // rhythm rows per lead at half rate (2500)
    const std::uint8_t* referenceStream;   // streamLength, then code bytes
    const std::uint8_t* leadStreams[8];    // stored leads 0 to 7
};

inline constexpr int kRhythmLeadAreas = format::kLeadCount;  // leads 0-7 stored, 8-11 III, aVR, aVL, aVF

// What each rhythm lead area lost when it was centred (16-bit): adding it back,
// with 16-bit wrap-around, gives the lead as decoded before centring.
struct RhythmMeans {
    std::int16_t lead[kRhythmLeadAreas];
};

// Cells of working storage decodeWaveStreamsToLeads needs for `halfRateRows`
// rows: the quarter-rate values and the half-rate rhythm, 8 cells a row each.
constexpr std::size_t directDecodeCells(std::uint16_t halfRateRows) { return std::size_t{12} * halfRateRows; }

// The decode item 3836 runs. The rhythm goes into `leads`: 12 areas of
// 2 x halfRateRows samples one after the other (lead k's from
// leads + 2 x halfRateRows x k; halfRateRows 1 to 6000), leads III, aVR, aVL
// and aVF derived from I and II and every area's mean removed (`means` says
// which). `storage`: directDecodeCells(halfRateRows) cells, their contents any
// (every cell is written before it is read). `reference`: zero-filled; on
// return the eight stored leads' beats at full rate (lead k at samples 600k to
// 600k + 599), byteCount 14402. Answers 0. The decode's context lives in the
// call, so decodes into different buffers may run at the same time. The
// instructions are those the processor runs best (decode_stages.h), chosen
// once; every choice gives the same samples.
std::int32_t decodeWaveStreamsToLeads(const CodedStreams& streams, const BeatEntry* beatTable, std::int16_t* storage,
                                      ReferenceBuffer& reference, std::int16_t* leads, RhythmMeans& means);

// Reference leads 8-11 (III, aVR, aVL, aVF) from leads 0 and 1.
void deriveReferenceLeads(ReferenceBuffer& reference);

}  // namespace ecgplug
