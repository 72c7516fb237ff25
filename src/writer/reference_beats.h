// Internal to the writer: the reference beat of each stored lead, and where and
// with which sub-sample phase it goes back into the rhythm.
//
// Works on the half-rate signal less its baseline. The decoder adds reference
// sample 125 + r - p at row r of a beat at position p, after a phase filter:
// phase 2 on the sample, 1 a quarter sample earlier, 3 a quarter later, 0 half a
// sample later. Alternately:
//   - the reference beats are the least-squares fit to every dominant beat
//     under its own phase filter, over the rows its window covers (and, a
//     little, rows that belong to no beat; where no beat has rows, towards 0);
//   - each dominant beat takes the position (within one row of its detection)
//     and phase whose filtered reference best matches its QRS.
#pragma once

#include <cstdint>

#include "qrs_detector.h"
#include "rates.h"

namespace ecgplug::writer {

inline constexpr int kKindReinserted = 0;  // beat kind whose reference beat the decoder adds back
inline constexpr int kKindOther = 1;       // a beat of another shape: left in the rhythm
inline constexpr int kPhaseOnSample = 2;

// A beat as the beat table will carry it.
struct TableBeat {
    int position;  // half-rate row
    int kind;      // kKindReinserted or kKindOther
    int phase;     // 0 to 3
};

inline constexpr int kMaxReferenceLeads = 8;

struct ReferenceScratch {
    double centred[kMaxReferenceLeads][kHalfRateSamples];  // signal less baseline
    double work[kHalfRateSamples];
    double band[3][kReferenceLength];       // normal equations: diagonal and two off-diagonals
    double factor[3][kReferenceLength];     // their Cholesky factor, by diagonal
    double rhs[kReferenceLength];
    bool owned[kHalfRateSamples];
    int windowStart[kMaxDetectedBeats];
    int windowEnd[kMaxDetectedBeats];
};

// The rows [start, end) where the decoder adds each re-inserted beat's reference
// beat, by its rules (windows never overlap, end 60 rows before the next beat,
// start 30 rows after a beat of another kind). Other beats get an empty window.
void reinsertionWindows(const TableBeat* beats, int count, int rowCount, int* start, int* end);

// The reference beat filtered by `phase`, at reference index t (0 to 299, the
// ends held).
double phaseFiltered(const double* reference, int t, int phase);

// Fits the reference beats (leadCount x 300, half-rate units, written to
// `references`) to the dominant beats of `beats` in `signals` (leadCount arrays
// of 2500 half-rate samples), and sets those beats' positions and phases.
// `beats` come with positions from detection and kinds set; `baselines` are the
// signals' baseline wander (leadCount arrays of 2500).
void fitReferenceBeats(const double* const* signals, const double* const* baselines, int leadCount,
                       TableBeat* beats, int beatCount, double (*references)[kReferenceLength],
                       ReferenceScratch& scratch);

// Closed-loop coding of one reference beat as the reference stream carries it:
// two absolute values, then second differences, each a coded value times 4.
// `coded` receives 300 values; `decoded` the half-rate samples the decoder
// rebuilds from them (16-bit arithmetic, as it integrates).
void codeReferenceBeat(const double* reference, std::int32_t* coded, std::int16_t* decoded);

}  // namespace ecgplug::writer
