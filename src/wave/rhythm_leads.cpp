#include "rhythm_leads.h"

#include "bit_reader.h"
#include "lead_values_avx512.h"
#include "platform/cpu_paths.h"
#include "platform/lanes.h"
#include "reference_beats.h"

namespace ecgplug {
namespace {

constexpr int kLeadsSideBySide = 4;  // readers whose state stays in registers

// Quarter-rate values of leads first to first + 3 into lane rows 0 to
// valueCount - 1 of `values`, integrated as they are decoded (v[m] = v[m - 1]
// + d[m], 16-bit wrap-around; v[0] is absolute). The four streams are read
// side by side so that their chains of dependent steps overlap; two lead codes
// take at most 56 bits, so one refill serves two values.
// With `beside`, some of its values are taken in every step as well:
// `paired`, one lookup of one or two codes (most of its 2400 over the 2 x 625
// steps); otherwise two values, a code a lookup. Which overlaps the lead work
// better depends on the path (decode_stages.cpp; stage_bench measures both).
template <bool paired>
void decodeValues(const CodedStreams& streams, int first, std::int32_t valueCount, std::int16_t* values,
                  ReferenceValues* beside) {
    BitReader readers[kLeadsSideBySide];
    // Only the positions run from value to value: each refill makes the window
    // afresh (a 64-bit one for two values, or a 32-bit one for each value in the
    // 32-bit build), so the readers stay unchanged and need no registers.
    std::int32_t positions[kLeadsSideBySide] = {};
    for (int i = 0; i < kLeadsSideBySide; ++i) startReader(readers[i], streams.leadStreams[first + i]);
    std::int16_t* row = values + first;
    std::int32_t m = 0;
    std::int16_t level[kLeadsSideBySide] = {};
    // A copy of the reference reader, so that its window and position can stay
    // in registers: the row stores could otherwise write the caller's copy.
    ReferenceValues reference = beside != nullptr ? *beside : ReferenceValues{};
    for (; m + 2 <= valueCount; m += 2, row += 2 * kLaneCells) {
#pragma GCC unroll 4
        for (int i = 0; i < kLeadsSideBySide; ++i) {
            std::int16_t d0, d1;
            if constexpr (platform::kWideRegisters) {
                std::uint64_t window = windowAt(readers[i], positions[i]);
                d0 = takeLeadValue(window, positions[i]);
                d1 = takeLeadValue(window, positions[i]);
            } else {
                d0 = takeLeadValueAt(readers[i], positions[i]);
                d1 = takeLeadValueAt(readers[i], positions[i]);
            }
            const auto v0 = static_cast<std::int16_t>(level[i] + d0);
            const auto v1 = static_cast<std::int16_t>(v0 + d1);
            row[i] = v0;
            row[kLaneCells + i] = v1;
            level[i] = v1;
        }
        if (beside != nullptr) {
            if constexpr (paired)
                takeReferenceLookup(reference);
            else
                takeReferenceValues(reference, 2);
        }
    }
    if (beside != nullptr) *beside = reference;
    if (m < valueCount) {
        for (int i = 0; i < kLeadsSideBySide; ++i)
            row[i] = static_cast<std::int16_t>(level[i] + takeLeadValueAt(readers[i], positions[i]));
    }
}

// Interpolates linearly: half-rate rows 2m - 1 and 2m lie three quarters and
// a quarter of the way back from v[m] to v[m - 1], (v + 3p) >> 2 and
// (3v + p) >> 2. Decoded values are multiples of 4 and stay so through the
// 16-bit integration, so those sums formed in 32 bits and shifted equal
// (v >> 2) + 3 (p >> 2) and 3 (v >> 2) + (p >> 2) in 16 bits. Rows of the
// first `done` values (0 to valueCount) are already there. Leaves v[H - 1] in
// `last`.
void interpolateValues(const std::int16_t* values, std::int32_t valueCount, std::int16_t* lanes, std::int16_t* last,
                       std::int32_t done) {
    using namespace platform;
    auto threeTimes = [](Lanes16 x) { return addLanes(addLanes(x, x), x); };
    const std::int32_t from = done > 1 ? done : 1;
    Lanes16 level = loadLanes(values + kLaneCells * (from - 1));  // v
    if (done == 0) storeLanes(lanes, level);
    Lanes16 quarter = shiftLanesDown<2>(level);  // p >> 2
    for (std::int32_t m = from; m < valueCount; ++m) {
        level = loadLanes(values + kLaneCells * m);
        const Lanes16 v = shiftLanesDown<2>(level);
        std::int16_t* late = lanes + kLaneCells * (2 * m - 1);
        storeLanes(late, addLanes(v, threeTimes(quarter)));
        storeLanes(late + kLaneCells, addLanes(threeTimes(v), quarter));
        quarter = v;
    }
    storeLanes(last, level);
}

template <platform::LanesPath path>
void decodeLeads(StreamDecoder& decoder, ReferenceValues* beside) {
    const std::int32_t rowCount = decoder.rowCount;
    const std::int32_t valueCount = rowCount / 2;
    std::int16_t* lanes = decoder.laneRows;
    if (valueCount == 0) {
        for (std::int32_t c = 0; c < kLaneCells * rowCount; ++c) lanes[c] = 0;
        return;
    }
    // The quarter-rate values go to the front of the row storage, which the
    // up-sampling alone overwrites, well clear of the lane rows.
    std::int16_t* values = decoder.rows;
    std::int32_t interpolated = 0;
    if constexpr (path == platform::LanesPath::avx512) {
        interpolated = decodeLeadValuesAvx512(*decoder.streams, valueCount, values, beside, lanes);
    } else {
        for (int first = 0; first < kStoredLeads; first += kLeadsSideBySide)
            decodeValues<path == platform::LanesPath::avx2>(*decoder.streams, first, valueCount, values, beside);
    }
    std::int16_t last[kLaneCells];
    interpolateValues(values, valueCount, lanes, last, interpolated);
    // The last value is held (over the last two rows for an odd row count).
    for (std::int32_t r = 2 * valueCount - 1; r < rowCount; ++r)
        for (int i = 0; i < kLaneCells; ++i) lanes[kLaneCells * r + i] = last[i];
}

}  // namespace

template <platform::LanesPath path>
void decodeLeadAndReferenceStreams(StreamDecoder& decoder) {
    ReferenceValues reference;
    startReferenceValues(reference, decoder);
    decodeLeads<path>(decoder, &reference);
    finishReferenceStream(reference, decoder);
}

template void decodeLeadAndReferenceStreams<platform::LanesPath::base>(StreamDecoder&);
template void decodeLeadAndReferenceStreams<platform::LanesPath::avx2>(StreamDecoder&);
template void decodeLeadAndReferenceStreams<platform::LanesPath::avx512>(StreamDecoder&);

}  // namespace ecgplug
