// Reference beat re-insertion: the windows a beat table gives, the fades and
// the phase shifts, and the bounds kept whatever the table holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/core_fixture.h"
#include "support/plain_core.h"
#include "support/random_input.h"
#include "wave/decode_stages.h"
#include "wave/reference_beats.h"
#include "wave/reinsertion.h"

namespace ecgtest {
namespace {

using ecgplug::BeatEntry;
constexpr std::int32_t kRows = 2500;

// Half-rate beat of lead k, sample t: positive, distinct and not a multiple of 4
// for lead 0; negative for lead 1, so that truncation and rounding show.
std::int16_t referenceSample(int lead, int t) {
    // The remainder on division by 4 is 1 for every t, so a quarter is never exact: sample 1 is
    // 1005, which splits into 251 and 754.
    if (lead == 0) return static_cast<std::int16_t>(1001 + 4 * t);
    // Without the 2 added at every fifth sample, 3 ref(t) + ref(t + 1) would be -(16 + 16 t),
    // which 4 divides evenly, and no rounding would show. With it, t = 6 in phase 1 gives 3 x -27
    // - 21 = -102, and -102 >> 2 is -26 where truncation gives -25.
    if (lead == 1) return static_cast<std::int16_t>(-(3 + 4 * t) + (t % 5 == 0 ? 2 : 0));
    return static_cast<std::int16_t>(((t * 37 + lead * 11) % 203) - 101);
}

// Every lead's half-rate rhythm after re-insertion into zero rows.
struct Reinserted {
    std::vector<std::vector<std::int16_t>> leads;  // [lead][row]
    bool storageIntact = true;                     // nothing outside the lane rows changed
};

Reinserted reinsertOn(ecgplug::platform::LanesPath path, const std::vector<BeatEntry>& beats, std::int32_t rows) {
    CoreInput input;
    input.halfRateRows = static_cast<std::uint16_t>(rows);
    input.beats = beats;
    CoreRun run(input);
    ecgplug::StreamDecoder decoder = stageDecoder(run);
    // The whole storage gets the marker first and the lane rows are cleared second, because they
    // lie inside it. The marker, 13107, is far above the largest reference sample, 2197, so a
    // stray copy of a sample shows.
    std::fill(run.storage.begin(), run.storage.end(), std::int16_t{0x3333});
    std::fill(decoder.laneRows, decoder.laneRows + 8 * rows, std::int16_t{0});
    for (int k = 0; k < 8; ++k)
        for (int t = 0; t < 300; ++t) run.reference->samples[300 * k + t] = referenceSample(k, t);
    std::fill(run.reference->samples + 4800, run.reference->samples + 7200, std::int16_t{0x4444});
    ecgplug::spreadReferenceLanes(run.reference->samples, decoder.referenceLanes);
    ecgplug::decodeStagesFor(path).reinsertBeats(decoder);

    Reinserted result;
    result.leads.assign(8, std::vector<std::int16_t>(static_cast<std::size_t>(rows)));
    for (int k = 0; k < 8; ++k)
        for (std::int32_t r = 0; r < rows; ++r) result.leads[static_cast<std::size_t>(k)][static_cast<std::size_t>(r)] = decoder.laneRows[8 * r + k];
    const auto laneBegin = decoder.laneRows - run.storage.data();
    for (std::size_t c = 0; c < run.storage.size(); ++c) {
        const bool inLanes = static_cast<std::ptrdiff_t>(c) >= laneBegin && static_cast<std::ptrdiff_t>(c) < laneBegin + 8 * rows;
        if (!inLanes && run.storage[c] != 0x3333) result.storageIntact = false;
    }
    for (int s = 0; s < 2400; ++s)
        if (run.reference->samples[s] != referenceSample(s / 300, s % 300)) result.storageIntact = false;
    // Samples 2400 to 4799 must read 0 once re-insertion has run, whereas the beats before them
    // and the marker after them must be unchanged.
    for (int s = 2400; s < 4800; ++s)
        if (run.reference->samples[s] != 0) result.storageIntact = false;
    for (int s = 4800; s < 7200; ++s)
        if (run.reference->samples[s] != 0x4444) result.storageIntact = false;
    return result;
}

// reinsertOn on every path the processor runs, which must agree.
Reinserted reinsert(const std::vector<BeatEntry>& beats, std::int32_t rows = kRows) {
    Reinserted first;
    for (const ecgplug::platform::LanesPath path : lanesPaths()) {
        Reinserted result = reinsertOn(path, beats, rows);
        // The base path has to come first in lanesPaths(): the other paths are compared with
        // `first`, which is empty until the base result is moved into it.
        if (path == ecgplug::platform::LanesPath::base) {
            first = std::move(result);
        } else {
            EXPECT_EQ(result.leads, first.leads) << nameOf(path);
            EXPECT_EQ(result.storageIntact, first.storageIntact) << nameOf(path);
        }
    }
    return first;
}

// Rows run from `start` up to but not including `end`, and row r takes reference sample 125 + r -
// position, so sample 125 falls on the beat's own row.
struct Window { std::int32_t position, start, end; };

// The rows that windows with phase 2 give, written out by the rule: a quarter
// of the first sample before the window and three quarters on its first row,
// the samples on the body, the last sample's quarter moved to the row after.
std::vector<std::int16_t> onSampleRows(const std::vector<Window>& windows, int lead, std::int32_t rows = kRows) {
    // The slack behind the last row takes the fade of a window that ends at the last row: with end
    // = 2500 its final quarter goes to index 2500, which the cut below drops.
    std::vector<std::int32_t> c(static_cast<std::size_t>(rows) + 200, 0);
    auto ref = [&](std::int32_t t) { return static_cast<std::int32_t>(referenceSample(lead, t)); };
    for (const Window& w : windows) {
        if (w.start > 0) {
            c[static_cast<std::size_t>(w.start - 1)] += ref(125 + w.start - w.position) / 4;
            c[static_cast<std::size_t>(w.start)] -= ref(125 + w.start - w.position) / 4;
        }
        // Windows add up, so two that touch cross-fade. For {500, 376, 540} and {600, 540, 774},
        // row 539 holds three quarters of the first beat's sample 164 and a quarter of the
        // second's sample 65; row 540 holds a quarter of the former and three quarters of the
        // latter.
        for (std::int32_t r = w.start; r < w.end; ++r) c[static_cast<std::size_t>(r)] += ref(125 + r - w.position);
        // If the end lies before the start the body is empty and the fade-out sits at the start.
        // The result must be at least 1, because row fadeEnd - 1 is indexed next.
        const std::int32_t fadeEnd = std::max(w.start, w.end);
        c[static_cast<std::size_t>(fadeEnd - 1)] -= ref(124 + fadeEnd - w.position) / 4;
        c[static_cast<std::size_t>(fadeEnd)] += ref(124 + fadeEnd - w.position) / 4;
    }
    std::vector<std::int16_t> cut(static_cast<std::size_t>(rows));
    for (std::size_t r = 0; r < cut.size(); ++r) cut[r] = static_cast<std::int16_t>(c[r]);
    return cut;
}

TEST(Reinsertion, OneBeatFillsSamples1To298WithFadesOverTwoRows) {
    const Reinserted got = reinsert({beat(500, 0)});
    const std::vector<std::int16_t>& lead0 = got.leads[0];
    // These are 1005 and 2193, so rows 375 and 376 hold 251 and 754, and rows 673 and 674 hold
    // 1645 and 548. Each pair sums to the full sample, so the fade loses nothing to truncation.
    const std::int32_t first = referenceSample(0, 1), last = referenceSample(0, 298);
    EXPECT_EQ(lead0[374], 0);
    EXPECT_EQ(lead0[375], first / 4);
    EXPECT_EQ(lead0[376], first - first / 4);
    for (int r = 377; r <= 672; ++r) ASSERT_EQ(lead0[static_cast<std::size_t>(r)], referenceSample(0, 125 + r - 500)) << r;
    EXPECT_EQ(lead0[673], last - last / 4);
    EXPECT_EQ(lead0[674], last / 4);
    EXPECT_EQ(lead0[675], 0);
    // Quarters of negative samples truncate toward zero.
    const std::int32_t negative = referenceSample(1, 1);
    EXPECT_EQ(got.leads[1][375], negative / 4);
    EXPECT_EQ(got.leads[1][376], negative - negative / 4);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got.leads[static_cast<std::size_t>(k)], onSampleRows({{500, 376, 674}}, k)) << k;
    EXPECT_TRUE(got.storageIntact);
}

TEST(Reinsertion, WindowsKeepClearOfNeighbouringBeats) {
    // In the third case the beat at 500 is followed by one at 400, whose 340 would end the window
    // too early, so the minimum of 30 rows past the beat gives 530. The skipped beat then sets the
    // limit to 430, and the window of beat 520 overlaps rows 430 to 529, where both beats add.
    struct Case { const char* what; std::vector<BeatEntry> beats; std::vector<Window> windows; };
    const Case cases[] = {
        {"close beats: the first ends 60 rows before the second",
         {beat(500, 0), beat(600, 0)}, {{500, 376, 540}, {600, 540, 774}}},
        {"a skipped beat keeps the next window 30 rows away",
         {beat(500, 1), beat(520, 0)}, {{520, 530, 694}}},
        {"a skipped beat replaces the limit, and can pull it back",
         {beat(500, 0), beat(400, 3), beat(520, 0)}, {{500, 376, 530}, {520, 430, 694}}},
        {"odd positions round the start up and the end down",
         {beat(501, 0)}, {{501, 378, 674}}},
        {"a beat near the start: no fade-in, the body from sample 25",
         {beat(100, 0)}, {{100, 0, 274}}},
        {"beats 40 rows apart: the shortest window wins",
         {beat(700, 0), beat(740, 5)}, {{700, 576, 730}, {740, 730, 914}}},
        {"the end entry stands for a beat 60 rows past the last row",
         {beat(2400, 0)}, {{2400, 2276, 2500}}},
        {"a window far from the end runs its full length",
         {beat(2300, 0)}, {{2300, 2176, 2474}}},
        {"kind 5 is re-inserted as kind 0; other kinds only move the limit",
         {beat(300, 2), beat(600, 5), beat(900, 4), beat(1200, 6), beat(1500, 7), beat(1800, 0)},
         {{600, 476, 774}, {1800, 1676, 1974}}},
    };
    for (const Case& c : cases) {
        const Reinserted got = reinsert(c.beats);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(got.leads[static_cast<std::size_t>(k)], onSampleRows(c.windows, k)) << c.what << ", lead " << k;
        EXPECT_TRUE(got.storageIntact) << c.what;
    }
}

TEST(Reinsertion, BeatWindowArithmetic) {
    struct Case { std::int32_t position, next, limit, start, end; };
    // The rows follow one rule. The start is position - 124 rounded up to even, but not below the
    // limit. The end is position + 174, cut to next - 60 but never below position + 30, rounded
    // down to even. For 501 that is 377 to 378 and 675 to 674; for 700 with next 740, 680 is
    // raised to 730.
    const Case cases[] = {
        {500, 2560, 0, 376, 674}, {500, 600, 0, 376, 540}, {600, 2560, 540, 540, 774}, {520, 2560, 530, 530, 694},
        {501, 2560, 0, 378, 674}, {100, 2560, 0, 0, 274}, {700, 740, 0, 576, 730}, {740, 2560, 730, 730, 914},
        {-3, 2560, -200, -126, 170},  // negative rows round up and down as numbers
    };
    for (const Case& c : cases) {
        const ecgplug::BeatWindow w = ecgplug::beatWindow(c.position, c.next, c.limit);
        EXPECT_EQ(w.start, c.start) << c.position;
        EXPECT_EQ(w.end, c.end) << c.position;
    }
}

TEST(Reinsertion, PhasesShiftTheBeatByQuarterAndHalfSamples) {
    for (int lead : {0, 1, 4}) {
        auto ref = [&](std::int32_t t) { return static_cast<std::int32_t>(referenceSample(lead, t)); };
        std::vector<std::vector<std::int16_t>> byPhase;
        for (int phase = 0; phase < 8; ++phase) {
            const Reinserted got = reinsert({beat(500, 0, phase)});
            const std::vector<std::int16_t>& c = got.leads[static_cast<std::size_t>(lead)];
            for (int r = 377; r <= 672; ++r) {
                const std::int32_t t = 125 + r - 500;
                std::int32_t body = ref(t);
                // At row 377 lead 0 has t = 2 and the samples 1005, 1009, 1013 around it: phase 1
                // gives 1008, phase 2 the sample 1009 itself, phase 3 gives 1010 and phase 0 gives
                // 1011. The shifts round negative sums down, unlike the truncated quarters of the
                // fades.
                if (phase == 0 || phase == 4) body = (ref(t) + ref(t + 1)) >> 1;
                if (phase == 1) body = (3 * ref(t) + ref(t - 1)) >> 2;
                if (phase == 3) body = (3 * ref(t) + ref(t + 1)) >> 2;
                ASSERT_EQ(c[static_cast<std::size_t>(r)], body) << "phase " << phase << " lead " << lead << " row " << r;
            }
            byPhase.push_back(c);
        }
        EXPECT_EQ(byPhase[0], byPhase[4]);
        for (int phase : {5, 6, 7}) EXPECT_EQ(byPhase[2], byPhase[static_cast<std::size_t>(phase)]) << phase;
        EXPECT_NE(byPhase[0], byPhase[2]);
        EXPECT_NE(byPhase[1], byPhase[3]);
    }
    // Bits 6 and 7 of the type play no part.
    const BeatEntry high = {500, static_cast<std::uint8_t>(0xC0 | (3 << 3)), 0};
    // The type byte of `high` is 0xD8: kind 0 in bits 0 to 2, phase 3 in bits 3 to 5, and both
    // upper bits set.
    EXPECT_EQ(reinsert({high}).leads, reinsert({beat(500, 0, 3)}).leads);
}

TEST(Reinsertion, StaysWithinTheRowsAndTheLeadsBeatWhateverTheTableHolds) {
    // Beats near and beyond the end, before the start, out of order, negative
    // as 16-bit numbers: no row outside 0 to R - 1 and no sample outside the
    // lead's 300 is touched, and the rows agree with the plain rule.
    std::mt19937 random(61);
    // The beat at 2600 shows why the rows need their own bound: the end entry counts as row 2560
    // and would cut the window to 2500, but the 30-row minimum lifts the end to 2630, past the
    // last row. As 16-bit numbers 0xFFF0 is -16 and 0x8000 is -32768.
    std::vector<std::vector<BeatEntry>> tables = {
        {beat(2490, 0)}, {beat(2499, 0, 1)}, {beat(2600, 0)}, {beat(0, 0, 0)}, {beat(0xFFF0, 0)},
        {beat(900, 0), beat(100, 0)}, {beat(900, 0), beat(100, 1), beat(99, 0)}, {beat(0x8000, 1), beat(10, 0)},
        {beat(1000, 0), beat(1000, 0), beat(1000, 5)}, {beat(1200, 0), beat(0x7FFF, 0)},
    };
    for (int round = 0; round < 40; ++round) tables.push_back(randomBeats(random, kRows, true));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const Reinserted got = reinsert(tables[i]);
        EXPECT_TRUE(got.storageIntact) << "table " << i;
        std::vector<BeatEntry> table = tables[i];
        // The plain function gets only a pointer to the table, so the end entry has to be there to
        // stop it.
        table.push_back({ecgplug::kBeatTableEnd, 0, 0});
        std::vector<std::int16_t> reference(2400);
        for (int s = 0; s < 2400; ++s) reference[static_cast<std::size_t>(s)] = referenceSample(s / 300, s % 300);
        // Each row has 13 columns, and lead k uses column 1 + k, so the eight leads can share one
        // buffer. It starts at zero to match the cleared lane rows.
        std::vector<std::int16_t> working(static_cast<std::size_t>(13 * kRows), 0);
        for (int k = 0; k < 8; ++k) {
            plain::reinsertReferenceBeat(table.data(), reference.data(), working.data(), k, kRows);
            for (std::int32_t r = 0; r < kRows; ++r)
                ASSERT_EQ(got.leads[static_cast<std::size_t>(k)][static_cast<std::size_t>(r)],
                          working[static_cast<std::size_t>(13 * r + 1 + k)])
                    << "table " << i << " lead " << k << " row " << r;
        }
    }
}

TEST(Reinsertion, WorksOnFewRows) {
    // The windows are longer than most of these tables: the one of beat 0 reaches row 30 by its
    // minimum length, beyond 1, 2 or 10 rows. With 1 or 2 rows, the beat at 3 itself lies past the
    // end.
    for (std::int32_t rows : {1, 2, 10, 200}) {
        const Reinserted got = reinsert({beat(0, 0), beat(3, 0, 1), beat(static_cast<std::uint16_t>(rows - 1), 5)}, rows);
        EXPECT_TRUE(got.storageIntact) << rows;
    }
}

}  // namespace
}  // namespace ecgtest
