#include "reinsertion.h"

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

// Lane row t holds sample t of every lead's half-rate beat.
void spreadReferenceLanes(const std::int16_t* halfRate, std::int16_t* lanes) {
    for (int k = 0; k < kStoredLeads; ++k)
        for (int t = 0; t < kHalfRateBeatSamples; ++t)
            lanes[kLaneCells * t + k] = halfRate[kHalfRateBeatSamples * k + t];
}

// What a body row takes from reference lane row `s` (samples t - 1 to t + 1
// around it); the shifts round down.
template <int phase>
inline std::int32_t bodySample(const std::int16_t* s, int i) {
    if constexpr (phase == 0 || phase == 4)
        return (s[i] + s[kLaneCells + i]) >> 1;
    else if constexpr (phase == 1)
        return (3 * s[i] + s[i - kLaneCells]) >> 2;
    else if constexpr (phase == 3)
        return (3 * s[i] + s[kLaneCells + i]) >> 2;
    else
        return s[i];
}

// Rows [first, last) with samples 125 + r - position, all within 1 to 298.
template <int phase>
void addBody(std::int16_t* rows, const std::int16_t* reference, std::int32_t first, std::int32_t last,
             std::int32_t position) {
    for (std::int32_t r = first; r < last; ++r) {
        const std::int16_t* s = reference + kLaneCells * (kFiducialSample + r - position);
        std::int16_t* cells = rows + kLaneCells * r;
        for (int i = 0; i < kLaneCells; ++i)
            cells[i] = static_cast<std::int16_t>(cells[i] + bodySample<phase>(s, i));
    }
}

void addBodyForPhase(int phase, std::int16_t* rows, const std::int16_t* reference, std::int32_t first,
                     std::int32_t last, std::int32_t position) {
    switch (phase) {
        case 0:
        case 4: addBody<0>(rows, reference, first, last, position); break;
        case 1: addBody<1>(rows, reference, first, last, position); break;
        case 3: addBody<3>(rows, reference, first, last, position); break;
        default: addBody<2>(rows, reference, first, last, position); break;
    }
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

void reinsertReferenceBeats(StreamDecoder& decoder) {
    const std::int32_t rowCount = decoder.rowCount;
    const BeatEntry* table = decoder.beatTable;
    std::int16_t* rows = decoder.laneRows;
    std::int16_t* reference = decoder.referenceLanes;
    spreadReferenceLanes(decoder.reference->samples, reference);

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
        if (first < last) addBodyForPhase(beatPhase(table[e].type), rows, reference, first, last, p);
        const std::int32_t fadeEnd = larger(window.start, window.end);
        const std::int32_t sample = kFiducialSample + fadeEnd - 1 - p;
        addQuarter(rows, rowCount, fadeEnd - 1, reference, sample, -1);
        addQuarter(rows, rowCount, fadeEnd, reference, sample, +1);
        limit = window.end;
    }
    for (int c = 0; c < kLaneCells * kHalfRateBeatSamples; ++c) reference[c] = 0;
}

}  // namespace ecgplug
