// The limb leads III, aVR, aVL and aVF from I and II, and the rhythm baseline.
#include "core.h"

#include "format/leads.h"
#include "limb_leads.h"
#include "platform/lanes.h"
#include "stream_decoder.h"

namespace ecgplug {
namespace {

using format::kLeadI;
using format::kLeadII;
constexpr int kFirstLeadCell = 4;     // output row cell of stored lead 0
constexpr int kFirstDerivedCell = 12;  // III, aVR, aVL, aVF in cells 12 to 15

}  // namespace

void deriveReferenceLeads(ReferenceBuffer& reference) {
    std::int16_t* s = reference.samples;
    constexpr int n = kFullRateBeatSamples;
    for (int t = 0; t < n; ++t) {
        const LimbLeads d = limbLeads(s[n * kLeadI + t], s[n * kLeadII + t]);
        s[n * 8 + t] = d.iii;
        s[n * 9 + t] = d.aVR;
        s[n * 10 + t] = d.aVL;
        s[n * 11 + t] = d.aVF;
    }
}

// Eight rows at a time, then the rows that remain one by one.
void deriveRhythmLeads(RowMatrix& rhythm) {
    using platform::Lanes16;
    constexpr int kRowsAtOnce = 8;
    std::int16_t* const rows = rhythm.rows;
    const std::int32_t rowCount = rhythm.rowCount;
    std::int32_t r = 0;
    for (; r + kRowsAtOnce <= rowCount; r += kRowsAtOnce) {
        std::int16_t* cells = rows + static_cast<std::ptrdiff_t>(kOutputRowCells) * r;
        Lanes16 i, ii, limb[4];
        platform::gatherPairs(cells + kFirstLeadCell + kLeadI, kOutputRowCells, i, ii);
        limbLeadLanes(i, ii, limb);
        platform::scatterQuads(cells + kFirstDerivedCell, kOutputRowCells, limb[0], limb[1], limb[2], limb[3]);
    }
    for (; r < rowCount; ++r) {
        std::int16_t* cells = rows + static_cast<std::ptrdiff_t>(kOutputRowCells) * r;
        const LimbLeads d = limbLeads(cells[kFirstLeadCell + kLeadI], cells[kFirstLeadCell + kLeadII]);
        cells[kFirstDerivedCell + 0] = d.iii;
        cells[kFirstDerivedCell + 1] = d.aVR;
        cells[kFirstDerivedCell + 2] = d.aVL;
        cells[kFirstDerivedCell + 3] = d.aVF;
    }
}

// A row is two runs of eight cells. Sums go two rows at a time: the rows'
// cells interleaved and added in pairs give four 32-bit sums per run of four
// cells (each lane below 12000 x 32768, so none overflows). Cells 0 to 3 are
// neither summed nor changed: their lanes subtract 0. With no rows there is no
// mean, and nothing changes.
void removeRhythmMeans(RowMatrix& rhythm) {
    using platform::Lanes16;
    using platform::Lanes32;
    constexpr int kHalf = kOutputRowCells / 2;  // cells per run
    std::int16_t* const rows = rhythm.rows;
    const std::int32_t rowCount = rhythm.rowCount;
    if (rowCount == 0) return;

    const Lanes16 ones = platform::pairWeights(1, 1);
    Lanes32 sums4to7 = platform::zeroSums(), sums8to11 = platform::zeroSums(), sums12to15 = platform::zeroSums();
    auto addRows = [&](const std::int16_t* first, Lanes16 secondLow, Lanes16 secondHigh) {
        const Lanes16 low = platform::loadLanes(first), high = platform::loadLanes(first + kHalf);
        sums4to7 = platform::add(sums4to7, platform::multiplyAddPairs(platform::interleaveHigh(low, secondLow), ones));
        sums8to11 = platform::add(sums8to11, platform::multiplyAddPairs(platform::interleaveLow(high, secondHigh), ones));
        sums12to15 = platform::add(sums12to15, platform::multiplyAddPairs(platform::interleaveHigh(high, secondHigh), ones));
    };
    std::int32_t r = 0;
    for (; r + 2 <= rowCount; r += 2) {
        const std::int16_t* cells = rows + static_cast<std::ptrdiff_t>(kOutputRowCells) * r;
        addRows(cells, platform::loadLanes(cells + kOutputRowCells), platform::loadLanes(cells + kOutputRowCells + kHalf));
    }
    if (r < rowCount) addRows(rows + static_cast<std::ptrdiff_t>(kOutputRowCells) * r, platform::zeroLanes(), platform::zeroLanes());

    std::int32_t sums[kOutputRowCells] = {};
    platform::storeSums(sums + 4, sums4to7);
    platform::storeSums(sums + 8, sums8to11);
    platform::storeSums(sums + 12, sums12to15);
    std::int16_t means[kOutputRowCells] = {};  // cells 0 to 3 keep a mean of 0
    for (int c = kFirstLeadCell; c < kOutputRowCells; ++c) means[c] = static_cast<std::int16_t>(sums[c] / rowCount);

    const Lanes16 lowMeans = platform::loadLanes(means), highMeans = platform::loadLanes(means + kHalf);
    for (r = 0; r < rowCount; ++r) {
        std::int16_t* cells = rows + static_cast<std::ptrdiff_t>(kOutputRowCells) * r;
        platform::storeLanes(cells, platform::subtractLanes(platform::loadLanes(cells), lowMeans));
        platform::storeLanes(cells + kHalf, platform::subtractLanes(platform::loadLanes(cells + kHalf), highMeans));
    }
}

}  // namespace ecgplug
