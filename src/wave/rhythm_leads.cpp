#include "rhythm_leads.h"

#include "bit_reader.h"

namespace ecgplug {
namespace {

constexpr int kLeadsSideBySide = 4;  // readers whose state stays in registers

// Quarter-rate differences of leads first to first + 3 into lane rows 0 to
// valueCount - 1 of `values`. The four streams are read side by side so that
// their chains of dependent steps overlap; two lead codes take at most 56 bits,
// so one refill serves two values.
void decodeDifferences(const CodedStreams& streams, int first, std::int32_t valueCount, std::int16_t* values) {
    BitReader readers[kLeadsSideBySide];
    for (int i = 0; i < kLeadsSideBySide; ++i) startReader(readers[i], streams.leadStreams[first + i]);
    std::int16_t* row = values + first;
    std::int32_t m = 0;
    for (; m + 2 <= valueCount; m += 2, row += 2 * kLaneCells) {
#pragma GCC unroll 4
        for (int i = 0; i < kLeadsSideBySide; ++i) {
            refillWindow(readers[i]);
            row[i] = takeLeadValue(readers[i]);
            row[kLaneCells + i] = takeLeadValue(readers[i]);
        }
    }
    if (m < valueCount) {
        for (int i = 0; i < kLeadsSideBySide; ++i) {
            refillWindow(readers[i]);
            row[i] = takeLeadValue(readers[i]);
        }
    }
}

// v[m] += v[m - 1] for every lead, in 16-bit wrap-around arithmetic.
void integrate(std::int16_t* values, std::int32_t valueCount) {
    for (std::int32_t c = kLaneCells; c < kLaneCells * valueCount; ++c)
        values[c] = static_cast<std::int16_t>(values[c] + values[c - kLaneCells]);
}

// Rows 2m - 1 and 2m a quarter and three quarters of the way from value m - 1
// to value m: (v + 3p) >> 2 and (3v + p) >> 2. Decoded values are multiples of
// 4 and stay so through the 16-bit integration, so the sums formed in 32 bits
// and shifted equal (v >> 2) + 3 (p >> 2) and 3 (v >> 2) + (p >> 2) in 16 bits.
void interpolateLinearly(const std::int16_t* values, std::int32_t valueCount, std::int16_t* lanes) {
    for (int i = 0; i < kLaneCells; ++i) lanes[i] = values[i];
    for (std::int32_t m = 1; m < valueCount; ++m) {
        const std::int16_t* previous = values + kLaneCells * (m - 1);
        const std::int16_t* current = values + kLaneCells * m;
        std::int16_t* late = lanes + kLaneCells * (2 * m - 1);
        std::int16_t* early = late + kLaneCells;
        for (int i = 0; i < kLaneCells; ++i) {
            const auto p = static_cast<std::int16_t>(previous[i] >> 2);
            const auto v = static_cast<std::int16_t>(current[i] >> 2);
            late[i] = static_cast<std::int16_t>(v + 3 * p);
            early[i] = static_cast<std::int16_t>(3 * v + p);
        }
    }
}

}  // namespace

void decodeLeadStreams(StreamDecoder& decoder) {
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
    for (int first = 0; first < kStoredLeads; first += kLeadsSideBySide)
        decodeDifferences(*decoder.streams, first, valueCount, values);
    integrate(values, valueCount);
    interpolateLinearly(values, valueCount, lanes);
    // The last value is held (over the last two rows for an odd row count).
    const std::int16_t* last = values + kLaneCells * (valueCount - 1);
    for (std::int32_t r = 2 * valueCount - 1; r < rowCount; ++r)
        for (int i = 0; i < kLaneCells; ++i) lanes[kLaneCells * r + i] = last[i];
}

}  // namespace ecgplug
