// Internal: the decoder context of one decode. It lives in the decode's own
// working state and is handed to each stage, so decodes of different records
// may run side by side.
//
// Where things lie while the streams are decoded (R half-rate rows). The
// working storage, in cells (directDecodeCells: 12R):
//
//   [0, 4R)     quarter-rate values of the eight leads, R/2 lane rows
//   [4R, 12R)   the half-rate rhythm, R lane rows: lead i in cell i
//
// A lane row is 8 cells, one per lead, rows without gaps. The reference
// buffer's samples 2400 to 4799 hold a lane copy of the eight half-rate beats
// (300 lane rows) from the reference decoding until the re-insertion has used
// it and set it to 0.
#pragma once

#include <cstdint>

#include "core.h"
#include "format/leads.h"
#include "format/samples.h"

namespace ecgplug {

inline constexpr int kStoredLeads = format::kStoredLeadCount;
inline constexpr int kLaneCells = 8;  // cells of a lane row
using format::kFiducialSample;       // of a half-rate beat
using format::kFullRateBeatSamples;  // per lead
using format::kHalfRateBeatSamples;  // per lead

struct StreamDecoder {
    const CodedStreams* streams;
    const BeatEntry* beatTable;      // ends with an entry whose position is 0xFFFF
    std::int16_t* rows;              // the working storage (cells): the quarter-rate values
    std::int32_t rowCount;           // R: half-rate rhythm rows
    ReferenceBuffer* reference;
    std::int16_t* laneRows;          // the half-rate rhythm: R lane rows at rows + 4R
    std::int16_t* referenceLanes;    // 300 lane rows of half-rate beats at sample 2400
};

}  // namespace ecgplug
