// Limb leads from I and II, and the rhythm baseline taken out: the library's
// formulas and its rhythm output (filter, limb leads and centring in one pass)
// on every instruction path, and the plain row-by-row forms the tests compare
// the library with, on worked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "support/core_fixture.h"
#include "support/plain_core.h"
#include "wave/core.h"
#include "wave/decode_stages.h"
#include "wave/limb_leads.h"

namespace ecgtest {
namespace {

struct Limb { std::int16_t i, ii, iii, aVR, aVL, aVF; };
// The expected values follow III = II - I, aVR = -(I + II) / 2, aVL = I - II / 2 and aVF = II - I
// / 2, with halves rounded down and results cut to 16 bits. For 3 and 4: aVR is -3.5, so -4; aVF
// is 4 - 1 = 3. For -3 and 0: aVF is 0 - (-2) = 2, where truncation towards zero would give 1.
const Limb kLimbCases[] = {
    {3, 4, 1, -4, 1, 3},
    {-3, 0, 3, 1, -3, 2},
    {-1, -1, 0, 1, 0, 0},
    {32767, -32768, 1, 0, -16385, 16385},   // wraps around
    {-32768, -32768, 0, -32768, -16384, -16384},  // aVR: 32768 cut to 16 bits
    {0, 32767, 32767, -16384, -16383, 32767},
};

TEST(LeadDerivation, ReferenceLeadsEightToEleven) {
    auto reference = std::make_unique<ecgplug::ReferenceBuffer>();
    *reference = {};
    // The six cases repeat 100 times over the 600 samples, so wrapping and ordinary values stand
    // side by side along the whole lead.
    for (std::size_t t = 0; t < 600; ++t) {
        const Limb& c = kLimbCases[t % std::size(kLimbCases)];
        reference->samples[t] = c.i;
        reference->samples[600 + t] = c.ii;
    }
    reference->samples[2 * 600 + 7] = 5;  // other stored leads stay
    ecgplug::deriveReferenceLeads(*reference);
    for (std::size_t t = 0; t < 600; ++t) {
        const Limb& c = kLimbCases[t % std::size(kLimbCases)];
        ASSERT_EQ(reference->samples[8 * 600 + t], c.iii) << t;
        ASSERT_EQ(reference->samples[9 * 600 + t], c.aVR) << t;
        ASSERT_EQ(reference->samples[10 * 600 + t], c.aVL) << t;
        ASSERT_EQ(reference->samples[11 * 600 + t], c.aVF) << t;
    }
    EXPECT_EQ(reference->samples[2 * 600 + 7], 5);
    // Still zero from the clearing above: deriving leads must not alter the buffer's byte count.
    EXPECT_EQ(reference->byteCount, 0);
}

// One sample at a time and eight side by side, as the rhythm output makes them.
TEST(LeadDerivation, LimbLeadFormulas) {
    std::int16_t i[8], ii[8];
    for (std::size_t r = 0; r < 8; ++r) {
        const Limb& c = kLimbCases[r % std::size(kLimbCases)];
        const ecgplug::LimbLeads d = ecgplug::limbLeads(c.i, c.ii);
        EXPECT_EQ(d.iii, c.iii) << r;
        EXPECT_EQ(d.aVR, c.aVR) << r;
        EXPECT_EQ(d.aVL, c.aVL) << r;
        EXPECT_EQ(d.aVF, c.aVF) << r;
        i[r] = c.i;
        ii[r] = c.ii;
    }
    ecgplug::platform::Lanes16 limb[4];
    ecgplug::limbLeadLanes(ecgplug::platform::loadLanes(i), ecgplug::platform::loadLanes(ii), limb);
    std::int16_t out[4][8];
    for (int k = 0; k < 4; ++k) ecgplug::platform::storeLanes(out[k], limb[k]);
    for (std::size_t r = 0; r < 8; ++r) {
        const Limb& c = kLimbCases[r % std::size(kLimbCases)];
        EXPECT_EQ(out[0][r], c.iii) << r;
        EXPECT_EQ(out[1][r], c.aVR) << r;
        EXPECT_EQ(out[2][r], c.aVL) << r;
        EXPECT_EQ(out[3][r], c.aVF) << r;
    }
}

TEST(LeadDerivation, PlainRhythmCellsTwelveToFifteen) {
    const auto rowCount = static_cast<std::uint16_t>(std::size(kLimbCases));
    std::vector<std::int16_t> rows(16 * (rowCount + 1), 9);
    for (std::size_t r = 0; r < rowCount; ++r) {
        rows[16 * r + 4] = kLimbCases[r].i;
        rows[16 * r + 5] = kLimbCases[r].ii;
    }
    plain::deriveRhythmLeads(rows.data(), rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) {
        EXPECT_EQ(rows[16 * r + 12], kLimbCases[r].iii) << r;
        EXPECT_EQ(rows[16 * r + 13], kLimbCases[r].aVR) << r;
        EXPECT_EQ(rows[16 * r + 14], kLimbCases[r].aVL) << r;
        EXPECT_EQ(rows[16 * r + 15], kLimbCases[r].aVF) << r;
        for (int c = 0; c < 12; ++c)
            if (c != 4 && c != 5) {
                EXPECT_EQ(rows[16 * r + static_cast<std::size_t>(c)], 9);
            }
    }
    for (std::size_t c = 0; c < 16; ++c) EXPECT_EQ(rows[16 * rowCount + c], 9);  // row past rowCount

    std::vector<std::int16_t> before = rows;
    plain::deriveRhythmLeads(rows.data(), 0);
    EXPECT_EQ(rows, before);
}

TEST(LeadDerivation, PlainMeansComeOutOfEveryRhythmCellFourToFifteen) {
    // Cell 4: 1, 2, 2 (mean 1); cell 5: -1, -2, -2 (mean -5/3 truncated: -1);
    // cell 12: a derived cell, centred on its own, not recomputed.
    std::vector<std::int16_t> rows(16 * 3, 0);
    const std::int16_t cell4[] = {1, 2, 2}, cell5[] = {-1, -2, -2}, cell12[] = {10, 20, 31}, cell15[] = {-32768, -32768, 7};
    for (std::size_t r = 0; r < 3; ++r) {
        rows[16 * r + 0] = 1;
        rows[16 * r + 3] = 100;  // cells 0 to 3 are not touched
        rows[16 * r + 4] = cell4[r];
        rows[16 * r + 5] = cell5[r];
        rows[16 * r + 11] = 6;
        rows[16 * r + 12] = cell12[r];
        rows[16 * r + 15] = cell15[r];
    }
    plain::removeRhythmMeans(rows.data(), 3);
    const std::int16_t want4[] = {0, 1, 1}, want5[] = {0, -1, -1}, want12[] = {-10, 0, 11};
    // Cell 15: sum -65529, mean -21843; -32768 + 21843 and 7 + 21843.
    const std::int16_t want15[] = {-10925, -10925, 21850};
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(rows[16 * r + 4], want4[r]);
        EXPECT_EQ(rows[16 * r + 5], want5[r]);
        EXPECT_EQ(rows[16 * r + 11], 0);
        EXPECT_EQ(rows[16 * r + 12], want12[r]);
        EXPECT_EQ(rows[16 * r + 15], want15[r]);
        EXPECT_EQ(rows[16 * r + 0], 1);
        EXPECT_EQ(rows[16 * r + 3], 100);
    }
    // III is no longer cell 5 minus cell 4.
    EXPECT_NE(rows[12], static_cast<std::int16_t>(rows[5] - rows[4]));

    const std::vector<std::int16_t> before = rows;  // no rows, no mean: nothing changes
    plain::removeRhythmMeans(rows.data(), 0);
    EXPECT_EQ(rows, before);
}

TEST(LeadDerivation, PlainFiveThousandRowsOfExtremesDoNotOverflowTheSums) {
    std::vector<std::int16_t> rows(16 * 5000, 0);
    for (std::size_t r = 0; r < 5000; ++r) {
        rows[16 * r + 4] = -32768;
        rows[16 * r + 6] = r < 2500 ? 32767 : -32768;
    }
    plain::removeRhythmMeans(rows.data(), 5000);
    EXPECT_EQ(rows[4], 0);
    EXPECT_EQ(rows[6], 32767);          // mean -2500 / 5000 truncates to 0
    EXPECT_EQ(rows[16 * 4999 + 6], -32768);
}

// What the rhythm output gives for n half-rate lane rows, by the plain stages:
// each lead filtered (divisor 64) into 16-cell output rows, the limb leads,
// the means (taken from cells 4 to 15), the centring; lead areas as the
// output lays them out.
struct RhythmAreas {
    std::vector<std::int16_t> samples;
    ecgplug::RhythmMeans means{};
};

RhythmAreas plainRhythm(const std::vector<std::int16_t>& lanes, std::int32_t n) {
    const auto rows = static_cast<std::size_t>(2 * n);
    std::vector<std::int16_t> output(16 * rows, 0);
    for (std::size_t i = 0; i < 8; ++i) {
        std::vector<std::int16_t> x(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < x.size(); ++k) x[k] = lanes[8 * k + i];
        const std::vector<std::int16_t> y = plain::interpolate(x, 64);
        for (std::size_t r = 0; r < rows; ++r) output[16 * r + 4 + i] = y[r];
    }
    plain::deriveRhythmLeads(output.data(), static_cast<std::int32_t>(rows));
    RhythmAreas areas{std::vector<std::int16_t>(12 * rows)};
    for (std::size_t k = 0; k < 12; ++k) {
        std::int32_t sum = 0;
        for (std::size_t r = 0; r < rows; ++r) sum += output[16 * r + 4 + k];
        areas.means.lead[k] = static_cast<std::int16_t>(sum / static_cast<std::int32_t>(rows));
    }
    plain::removeRhythmMeans(output.data(), static_cast<std::int32_t>(rows));
    for (std::size_t k = 0; k < 12; ++k)
        for (std::size_t r = 0; r < rows; ++r) areas.samples[rows * k + r] = output[16 * r + 4 + k];
    return areas;
}

// Random lane rows, extremes frequent, row counts that leave short tiles and
// steps and those around the fewest the AVX-512 form takes, against the plain
// stages, on every path; nothing written behind the twelve areas.
TEST(LeadDerivation, RhythmOutputMatchesThePlainStages) {
    std::mt19937 random(3836);
    const std::int16_t extremes[] = {-32768, -32767, -16385, -16384, -2, -1, 0, 1, 2, 16383, 16384, 32766, 32767};
    auto randomSample = [&]() -> std::int16_t {
        if (random() % 3 == 0) return extremes[random() % std::size(extremes)];
        if (random() % 2 == 0) return static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
        return static_cast<std::int16_t>(static_cast<int>(random() % 201) - 100);
    };
    constexpr std::int16_t kGuard = 0x5A5B;
    for (const std::int32_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 47, 48, 49, 63, 500, 2500, 6000}) {
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<std::int16_t> lanes(8 * static_cast<std::size_t>(n));
            const bool allExtreme = trial == 2;  // every sample at an end, so the sums are as large as they get
            for (std::int16_t& v : lanes) v = allExtreme ? (random() % 2 == 0 ? -32768 : 32767) : randomSample();
            const RhythmAreas want = plainRhythm(lanes, n);
            for (const ecgplug::platform::LanesPath path : lanesPaths()) {
                std::vector<std::int16_t> got(want.samples.size() + 32, kGuard);
                ecgplug::RhythmMeans means{};
                ecgplug::decodeStagesFor(path).outputRhythm(lanes.data(), n, got.data(), means);
                const auto area = static_cast<std::size_t>(2 * n);
                for (std::size_t s = 0; s < got.size(); ++s)
                    ASSERT_EQ(got[s], s < want.samples.size() ? want.samples[s] : kGuard)
                        << nameOf(path) << " n " << n << " trial " << trial << " lead " << s / area << " sample "
                        << s % area;
                for (int k = 0; k < 12; ++k)
                    EXPECT_EQ(means.lead[k], want.means.lead[k]) << nameOf(path) << " n " << n << " mean " << k;
            }
        }
    }
}

// A constant half-rate rhythm comes out at twice its value (divisor 64): all of
// it in the means, the areas 0.
TEST(LeadDerivation, ConstantHalfRateRhythmDoublesIntoTheMeans) {
    const std::vector<std::int16_t> lanes(8 * 2500, 3);
    for (const ecgplug::platform::LanesPath path : lanesPaths()) {
        std::vector<std::int16_t> leads(12 * 5000, 77);
        ecgplug::RhythmMeans means{};
        ecgplug::decodeStagesFor(path).outputRhythm(lanes.data(), 2500, leads.data(), means);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(means.lead[k], 6) << nameOf(path) << " lead " << k;
        EXPECT_EQ(means.lead[8], 0);    // III
        EXPECT_EQ(means.lead[9], -6);   // aVR
        EXPECT_EQ(means.lead[10], 3);   // aVL
        EXPECT_EQ(means.lead[11], 3);   // aVF
        EXPECT_TRUE(std::all_of(leads.begin(), leads.end(), [](std::int16_t s) { return s == 0; })) << nameOf(path);
    }
}

}  // namespace
}  // namespace ecgtest
