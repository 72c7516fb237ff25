// Internal: the decoder context of one decode. It lives in the decode's own
// working state and is handed to each stage, so decodes of different records
// may run side by side.
//
// While the streams are decoded (half rate, R rows) the eight leads lie side by
// side in lane rows of 8 cells (lead i in cell i) in the last quarter of the
// space that the 2R full-rate output rows will take, so that the up-sampling
// can write the output rows from the front without overtaking its input.
#pragma once

#include <cstdint>

#include "core.h"

namespace ecgplug {

inline constexpr int kStoredLeads = 8;
inline constexpr int kLaneCells = 8;               // cells of a lane row
inline constexpr int kHalfRateBeatSamples = 300;   // per lead
inline constexpr int kFullRateBeatSamples = 600;   // per lead
inline constexpr int kFiducialSample = 125;        // of a half-rate beat

struct StreamDecoder {
    const CodedStreams* streams;
    const BeatEntry* beatTable;      // ends with an entry whose position is 0xFFFF
    std::int16_t* rows;              // the row storage, cells
    std::int32_t rowCount;           // R: rows of the rhythm at the current rate
    ReferenceBuffer* reference;
    std::int16_t* laneRows;          // half-rate rhythm: R lane rows, inside rows
    std::int16_t* referenceLanes;    // 300 lane rows of half-rate beats, inside reference
};

// Sets up the context for rowCount = halfRateRows working rows. rhythm's storage
// must hold 2 x halfRateRows output rows.
StreamDecoder startDecoder(const CodedStreams& streams, const DecodeState& state, RowMatrix& rhythm,
                           ReferenceBuffer& reference);

}  // namespace ecgplug
