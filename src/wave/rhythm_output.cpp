#include "rhythm_output.h"

#include "interpolate.h"
#include "interpolate_lanes.h"
#include "limb_leads.h"
#include "platform/lanes.h"
#include "rhythm_output_avx2.h"
#include "rhythm_output_avx512.h"
#include "stream_decoder.h"

namespace ecgplug {
namespace {

using platform::Lanes16;
using platform::Lanes32;
using platform::LanesPath;

constexpr int kRhythmShift = 6;                  // the rhythm's divisor, 64
constexpr int kTileRows = 8;                     // full-rate rows turned about at once
constexpr int kTileSteps = kTileRows / 2;        // input rows per tile
static_assert(kRhythmDivisor == 1 << kRhythmShift);

// Sums of a lead's samples: four 32-bit lanes of pairs, each below 12000 x
// 32768, so none overflows; and the samples of a last short tile.
struct LeadSums {
    Lanes32 lanes[kRhythmLeadAreas];
    std::int32_t tail[kRhythmLeadAreas];
};

// Eight full-rate rows (leads in lanes) turned about into eight samples of each
// stored lead, the limb leads made from them, all twelve stored from sample
// `first` on and summed.
inline void storeTile(Lanes16 rows[kTileRows], std::int16_t* leads, std::int32_t areaSamples, std::int32_t first,
                      LeadSums& sums) {
    using namespace platform;
    Lanes16 limb[4];
    transposeLanes(rows);
    limbLeadLanes(rows[0], rows[1], limb);
    const Lanes16 ones = pairWeights(1, 1);
    for (int k = 0; k < kStoredLeads; ++k) {
        storeLanes(leads + areaSamples * k + first, rows[k]);
        sums.lanes[k] = add(sums.lanes[k], multiplyAddPairs(rows[k], ones));
    }
    for (int k = 0; k < 4; ++k) {
        storeLanes(leads + areaSamples * (kStoredLeads + k) + first, limb[k]);
        sums.lanes[kStoredLeads + k] = add(sums.lanes[kStoredLeads + k], multiplyAddPairs(limb[k], ones));
    }
}

// A last tile of `count` rows (fewer than eight), one sample at a time.
void storeShortTile(const Lanes16* rows, int count, std::int16_t* leads, std::int32_t areaSamples,
                    std::int32_t first, LeadSums& sums) {
    for (int r = 0; r < count; ++r) {
        std::int16_t row[kLaneCells];
        platform::storeLanes(row, rows[r]);
        const LimbLeads d = limbLeads(row[0], row[1]);
        const std::int16_t all[kRhythmLeadAreas] = {row[0], row[1], row[2], row[3], row[4], row[5],
                                                    row[6], row[7], d.iii,  d.aVR,  d.aVL,  d.aVF};
        for (int k = 0; k < kRhythmLeadAreas; ++k) {
            leads[areaSamples * k + first + r] = all[k];
            sums.tail[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sums.tail[k]) + static_cast<std::uint32_t>(all[k]));
        }
    }
}

// Each area loses its mean: the sum over its samples divided by their count,
// truncating toward zero, as a 16-bit number; 16-bit wrap-around.
template <platform::LanesPath path>
void removeMeans(std::int16_t* leads, std::int32_t areaSamples, const LeadSums& sums, RhythmMeans& taken) {
    using namespace platform;
    std::int16_t means[kRhythmLeadAreas];
    for (int k = 0; k < kRhythmLeadAreas; ++k) {
        std::int32_t lanes[4];
        storeSums(lanes, sums.lanes[k]);
        std::uint32_t total = static_cast<std::uint32_t>(sums.tail[k]);
        for (const std::int32_t lane : lanes) total += static_cast<std::uint32_t>(lane);
        means[k] = static_cast<std::int16_t>(static_cast<std::int32_t>(total) / areaSamples);
        taken.lead[k] = means[k];
    }
    if constexpr (path != LanesPath::base) {
        subtractMeansAvx2(leads, areaSamples, means);
        return;
    }
    for (int k = 0; k < kRhythmLeadAreas; ++k) {
        const Lanes16 mean = everyLane(means[k]);
        std::int16_t* area = leads + areaSamples * k;
        std::int32_t t = 0;
        for (; t + kLaneCells <= areaSamples; t += kLaneCells) storeLanes(area + t, subtractLanes(loadLanes(area + t), mean));
        for (; t < areaSamples; ++t) area[t] = static_cast<std::int16_t>(area[t] - means[k]);
    }
}

// Rows 2k and 2k + 1 from the pairs (k-2, k-1), (k-1, k), (k, k+1) and
// (k+1, k+2), held in registers; input row k + 2 is `xp2`.
struct Taps {
    TapPairs pm2, pm1, p0;
    Lanes16 xp1;
};

template <int shift>
inline void filterStep(Taps& t, Lanes16 xp2, const TapWeights& w, Lanes16& early, Lanes16& late) {
    const TapPairs pp1 = tapPairs(t.xp1, xp2);
    early = filtered<shift>(t.pm2, w.earlyOuter, t.p0, w.earlyInner);
    late = filtered<shift>(t.pm1, w.lateInner, pp1, w.lateOuter);
    t.pm2 = t.pm1;
    t.pm1 = t.p0;
    t.p0 = pp1;
    t.xp1 = xp2;
}

}  // namespace

template <platform::LanesPath path>
void outputRhythm(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads, RhythmMeans& means) {
    using namespace platform;
    if (n < 1) return;
    if constexpr (path == LanesPath::avx512) {
        // Fewer rows than the 512-bit form takes: the 256-bit one's code, not a copy of it.
        if (n >= kLeastRowsAvx512)
            outputRhythmAvx512(lanes, n, leads, means);
        else
            outputRhythm<LanesPath::avx2>(lanes, n, leads, means);
        return;
    }
    const std::int32_t areaSamples = 2 * n;
    auto heldRow = [&](std::int32_t j) { return loadLanes(lanes + kLaneCells * (j < 0 ? 0 : (j > n - 1 ? n - 1 : j))); };
    const TapWeights w = tapWeights();
    LeadSums sums{};
    for (Lanes32& s : sums.lanes) s = zeroSums();

    std::int32_t k = 0;
    if constexpr (path != LanesPath::base) k = outputRhythmTilesAvx2(lanes, n, leads, sums.tail);
    // The pairs around input row k, edge samples held.
    Taps taps{tapPairs(heldRow(k - 2), heldRow(k - 1)), tapPairs(heldRow(k - 1), heldRow(k)),
              tapPairs(heldRow(k), heldRow(k + 1)), heldRow(k + 1)};
    Lanes16 rows[kTileRows];
    // Whole tiles whose input rows (up to k + 5) lie inside: no edge to hold.
    for (; k + kTileSteps + 1 < n; k += kTileSteps) {
        for (int s = 0; s < kTileSteps; ++s)
            filterStep<kRhythmShift>(taps, loadLanes(lanes + kLaneCells * (k + s + 2)), w, rows[2 * s], rows[2 * s + 1]);
        storeTile(rows, leads, areaSamples, 2 * k, sums);
    }
    for (; k < n; k += kTileSteps) {
        const int steps = n - k < kTileSteps ? static_cast<int>(n - k) : kTileSteps;
        for (int s = 0; s < steps; ++s) filterStep<kRhythmShift>(taps, heldRow(k + s + 2), w, rows[2 * s], rows[2 * s + 1]);
        if (steps == kTileSteps)
            storeTile(rows, leads, areaSamples, 2 * k, sums);
        else
            storeShortTile(rows, 2 * steps, leads, areaSamples, 2 * k, sums);
    }
    removeMeans<path>(leads, areaSamples, sums, means);
}

template void outputRhythm<LanesPath::base>(const std::int16_t*, std::int32_t, std::int16_t*, RhythmMeans&);
template void outputRhythm<LanesPath::avx2>(const std::int16_t*, std::int32_t, std::int16_t*, RhythmMeans&);
template void outputRhythm<LanesPath::avx512>(const std::int16_t*, std::int32_t, std::int16_t*, RhythmMeans&);

}  // namespace ecgplug
