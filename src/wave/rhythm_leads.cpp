#include "rhythm_leads.h"

#include "bit_reader.h"

namespace ecgplug {
namespace {

// Quarter-rate differences of the eight leads into lane rows 0 to H - 1 of
// `values`. Two lead codes take at most 56 bits, so one refill serves two values.
void decodeDifferences(const CodedStreams& streams, std::int32_t valueCount, std::int16_t* values) {
    BitReader readers[kStoredLeads];
    for (int i = 0; i < kStoredLeads; ++i) startReader(readers[i], streams.leadStreams[i]);
    std::int32_t m = 0;
    for (; m + 2 <= valueCount; m += 2) {
        std::int16_t* row = values + kLaneCells * m;
        for (int i = 0; i < kStoredLeads; ++i) {
            BitReader& reader = readers[i];
            refillWindow(reader);
            row[i] = takeScaledValue<kLeadRunLimit>(reader);
            row[kLaneCells + i] = takeScaledValue<kLeadRunLimit>(reader);
        }
    }
    if (m < valueCount) {
        std::int16_t* row = values + kLaneCells * m;
        for (int i = 0; i < kStoredLeads; ++i) {
            refillWindow(readers[i]);
            row[i] = takeScaledValue<kLeadRunLimit>(readers[i]);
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
    // The differences go into the upper rows; integrating and interpolating from
    // the front then writes rows 2m - 1 and 2m, never past the difference row m
    // being read.
    const std::int16_t* differences = lanes + kLaneCells * (rowCount - valueCount);
    decodeDifferences(*decoder.streams, valueCount, lanes + kLaneCells * (rowCount - valueCount));

    std::int16_t level[kLaneCells];
    for (int i = 0; i < kLaneCells; ++i) level[i] = differences[i];
    for (int i = 0; i < kLaneCells; ++i) lanes[i] = level[i];
    for (std::int32_t m = 1; m < valueCount; ++m) {
        std::int16_t previous[kLaneCells];
        for (int i = 0; i < kLaneCells; ++i) {
            previous[i] = level[i];
            level[i] = static_cast<std::int16_t>(level[i] + differences[kLaneCells * m + i]);
        }
        std::int16_t* late = lanes + kLaneCells * (2 * m - 1);
        std::int16_t* early = lanes + kLaneCells * (2 * m);
        for (int i = 0; i < kLaneCells; ++i) {
            late[i] = static_cast<std::int16_t>((level[i] + 3 * previous[i]) >> 2);
            early[i] = static_cast<std::int16_t>((3 * level[i] + previous[i]) >> 2);
        }
    }
    for (std::int32_t r = 2 * valueCount - 1; r < rowCount; ++r)
        for (int i = 0; i < kLaneCells; ++i) lanes[kLaneCells * r + i] = level[i];
}

}  // namespace ecgplug
