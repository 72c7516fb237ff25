#include "reinsertion.h"

#include "avx512_target.h"

namespace ecgplug {
namespace {

constexpr std::int32_t kEarliestStart = 124;   // rows before the beat: from sample 1 on
constexpr std::int32_t kLatestEnd = 174;       // rows after it: up to sample 298
constexpr std::int32_t kShortestEnd = 30;      // a window reaches at least this far
constexpr std::int32_t kGapBeforeNext = 60;    // rows kept free before the next beat
constexpr std::int32_t kSkippedBeatGap = 30;   // rows kept free after a skipped beat

constexpr std::int32_t evenAtOrAbove(std::int32_t row) { return (row + 1) & ~1; }
constexpr std::int32_t evenAtOrBelow(std::int32_t row) { return row & ~1; }
constexpr std::int32_t larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
constexpr std::int32_t smaller(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

// What a body cell takes from the reference lanes around it (samples t - 1 to
// t + 1 of the same lead lie a lane row apart): (a + b) >> 1 and
// (3a + b) >> 2 as sums in 32 bits would give them, rounded down and cut to 16
// bits, here worked out in 16-bit arithmetic from the parts of a and b above
// and below the bits shifted out (so that the loop runs on whole vectors).
inline std::int16_t halfSum(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>((a >> 1) + (b >> 1) + (a & b & 1));
}
inline std::int16_t threeQuarterSum(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>(3 * (a >> 2) + (b >> 2) + ((3 * (a & 3) + (b & 3)) >> 2));
}

template <int phase>
inline std::int16_t bodySample(const std::int16_t* s, std::int32_t j) {
    if constexpr (phase == 0 || phase == 4)
        return halfSum(s[j], s[j + kLaneCells]);
    else if constexpr (phase == 1)
        return threeQuarterSum(s[j], s[j - kLaneCells]);
    else if constexpr (phase == 3)
        return threeQuarterSum(s[j], s[j + kLaneCells]);
    else
        return s[j];
}

// Rows [first, last) with samples 125 + r - position, all within 1 to 298: one
// run of cells, as the lane rows lie without gaps.
template <int phase>
inline __attribute__((always_inline)) void addBody(std::int16_t* rows, const std::int16_t* reference, std::int32_t first, std::int32_t last,
             std::int32_t position) {
    std::int16_t* cells = rows + kLaneCells * first;
    const std::int16_t* s = reference + kLaneCells * (kFiducialSample + first - position);
    const std::int32_t count = kLaneCells * (last - first);
    for (std::int32_t j = 0; j < count; ++j) cells[j] = static_cast<std::int16_t>(cells[j] + bodySample<phase>(s, j));
}

inline __attribute__((always_inline)) void addBodyOfPhase(int phase, std::int16_t* rows,
                                                           const std::int16_t* reference, std::int32_t first,
                                                           std::int32_t last, std::int32_t position) {
    switch (phase) {
        case 0:
        case 4: addBody<0>(rows, reference, first, last, position); break;
        case 1: addBody<1>(rows, reference, first, last, position); break;
        case 3: addBody<3>(rows, reference, first, last, position); break;
        default: addBody<2>(rows, reference, first, last, position); break;
    }
}

void addBodyForPhase(int phase, std::int16_t* rows, const std::int16_t* reference, std::int32_t first,
                     std::int32_t last, std::int32_t position) {
    addBodyOfPhase(phase, rows, reference, first, last, position);
}

// The same loops, which the compiler makes 16 cells a step with AVX2, 32 with
// AVX-512.
__attribute__((target("avx2"))) void addBodyForPhaseAvx2(int phase, std::int16_t* rows,
                                                         const std::int16_t* reference, std::int32_t first,
                                                         std::int32_t last, std::int32_t position) {
    addBodyOfPhase(phase, rows, reference, first, last, position);
}

ECGPLUG_AVX512 void addBodyForPhaseAvx512(int phase, std::int16_t* rows,
                                                                             const std::int16_t* reference,
                                                                             std::int32_t first, std::int32_t last,
                                                                             std::int32_t position) {
    addBodyOfPhase(phase, rows, reference, first, last, position);
}

// Adds sign x (sample / 4, truncated toward zero) to row `row`, when both lie
// within bounds.
void addQuarter(std::int16_t* rows, std::int32_t rowCount, std::int32_t row, const std::int16_t* reference,
                std::int32_t sample, int sign) {
    if (row < 0 || row >= rowCount || sample < 0 || sample >= kHalfRateBeatSamples) return;
    const std::int16_t* s = reference + kLaneCells * sample;
    std::int16_t* cells = rows + kLaneCells * row;
    for (int i = 0; i < kLaneCells; ++i) cells[i] = static_cast<std::int16_t>(cells[i] + sign * (s[i] / 4));
}

}  // namespace

BeatWindow beatWindow(std::int32_t position, std::int32_t nextPosition, std::int32_t limit) {
    const std::int32_t start = evenAtOrAbove(larger(limit, position - kEarliestStart));
    const std::int32_t end = evenAtOrBelow(
        larger(position + kShortestEnd, smaller(position + kLatestEnd, nextPosition - kGapBeforeNext)));
    return {start, end};
}

template <platform::LanesPath path>
void reinsertReferenceBeats(StreamDecoder& decoder) {
    const std::int32_t rowCount = decoder.rowCount;
    const BeatEntry* table = decoder.beatTable;
    std::int16_t* rows = decoder.laneRows;
    std::int16_t* reference = decoder.referenceLanes;

    std::int32_t limit = 0;  // the first row the next window may take
    for (int e = 0; e < kBeatTableCapacity && table[e].position != kBeatTableEnd; ++e) {
        const std::int32_t p = static_cast<std::int16_t>(table[e].position);
        const int kind = beatKind(table[e].type);
        if (kind != 0 && kind != 5) {
            limit = p + kSkippedBeatGap;  // replaced, not raised
            continue;
        }
        const bool lastBeat = e + 1 == kBeatTableCapacity || table[e + 1].position == kBeatTableEnd;
        const std::int32_t next =
            lastBeat ? rowCount + kGapBeforeNext : static_cast<std::int16_t>(table[e + 1].position);
        const BeatWindow window = beatWindow(p, next, limit);

        if (window.start > 0) {
            const std::int32_t sample = kFiducialSample + window.start - p;
            addQuarter(rows, rowCount, window.start - 1, reference, sample, +1);
            addQuarter(rows, rowCount, window.start, reference, sample, -1);
        }
        // start >= p - 124 and end <= p + 174, so body samples lie within 1 to 298.
        const std::int32_t first = larger(window.start, 0);
        const std::int32_t last = smaller(window.end, rowCount);
        if (first < last) {
            const int phase = beatPhase(table[e].type);
            if constexpr (path == platform::LanesPath::avx512)
                addBodyForPhaseAvx512(phase, rows, reference, first, last, p);
            else if constexpr (path == platform::LanesPath::avx2)
                addBodyForPhaseAvx2(phase, rows, reference, first, last, p);
            else
                addBodyForPhase(phase, rows, reference, first, last, p);
        }
        const std::int32_t fadeEnd = larger(window.start, window.end);
        const std::int32_t sample = kFiducialSample + fadeEnd - 1 - p;
        addQuarter(rows, rowCount, fadeEnd - 1, reference, sample, -1);
        addQuarter(rows, rowCount, fadeEnd, reference, sample, +1);
        limit = window.end;
    }
    for (int c = 0; c < kLaneCells * kHalfRateBeatSamples; ++c) reference[c] = 0;
}

template void reinsertReferenceBeats<platform::LanesPath::base>(StreamDecoder&);
template void reinsertReferenceBeats<platform::LanesPath::avx2>(StreamDecoder&);
template void reinsertReferenceBeats<platform::LanesPath::avx512>(StreamDecoder&);

}  // namespace ecgplug
