// Limb leads from I and II, and the rhythm baseline taken out.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "support/plain_core.h"
#include "wave/core.h"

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

TEST(LeadDerivation, RhythmCellsTwelveToFifteen) {
    const auto rowCount = static_cast<std::uint16_t>(std::size(kLimbCases));
    // One row more than is processed. The 9 marks cells that must survive: the spare row, and
    // cells 0 to 11 of the others except the inputs in 4 and 5.
    std::vector<std::int16_t> rows(16 * (rowCount + 1), 9);
    for (std::size_t r = 0; r < rowCount; ++r) {
        rows[16 * r + 4] = kLimbCases[r].i;
        rows[16 * r + 5] = kLimbCases[r].ii;
    }
    ecgplug::RowMatrix rhythm = {rows.data(), static_cast<std::uint16_t>(rowCount + 1), rowCount};
    ecgplug::deriveRhythmLeads(rhythm);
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

    rhythm.rowCount = 0;
    std::vector<std::int16_t> before = rows;
    ecgplug::deriveRhythmLeads(rhythm);
    EXPECT_EQ(rows, before);
}

TEST(LeadDerivation, MeansComeOutOfEveryRhythmCellFourToFifteen) {
    // Cell 4: 1, 2, 2 (mean 1); cell 5: -1, -2, -2 (mean -5/3 truncated: -1);
    // cell 12: a derived cell, centred on its own, not recomputed.
    std::vector<std::int16_t> rows(16 * 3, 0);
    // Cell 12 sums to 61, so its mean is 20 and the results are -10, 0 and 11. Cell 15 sums to
    // -65529, which no longer fits 16 bits.
    const std::int16_t cell4[] = {1, 2, 2}, cell5[] = {-1, -2, -2}, cell12[] = {10, 20, 31}, cell15[] = {-32768, -32768, 7};
    for (std::size_t r = 0; r < 3; ++r) {
        rows[16 * r + 0] = 1;
        rows[16 * r + 3] = 100;  // cells 0 to 3 are not touched
        rows[16 * r + 4] = cell4[r];
        rows[16 * r + 5] = cell5[r];
        // A constant cell equals its own mean and must come out as exactly 0.
        rows[16 * r + 11] = 6;
        rows[16 * r + 12] = cell12[r];
        rows[16 * r + 15] = cell15[r];
    }
    ecgplug::RowMatrix rhythm = {rows.data(), 3, 3};
    ecgplug::removeRhythmMeans(rhythm);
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

    rhythm.rowCount = 0;  // no rows, no mean: nothing changes
    const std::vector<std::int16_t> before = rows;
    // A mean over zero rows would divide by zero, so an empty matrix has to be handled before the
    // division.
    ecgplug::removeRhythmMeans(rhythm);
    EXPECT_EQ(rows, before);
}

TEST(LeadDerivation, FiveThousandRowsOfExtremesDoNotOverflowTheSums) {
    std::vector<std::int16_t> rows(16 * 5000, 0);
    for (std::size_t r = 0; r < 5000; ++r) {
        rows[16 * r + 4] = -32768;
        // The two halves sum to 2500 * 32767 - 2500 * 32768 = -2500, a mean of -0.5. Rounding down
        // would give -1, and subtracting that from 32767 would wrap to -32768.
        rows[16 * r + 6] = r < 2500 ? 32767 : -32768;
    }
    ecgplug::RowMatrix rhythm = {rows.data(), 5000, 5000};
    ecgplug::removeRhythmMeans(rhythm);
    EXPECT_EQ(rows[4], 0);
    EXPECT_EQ(rows[6], 32767);          // mean -2500 / 5000 truncates to 0
    EXPECT_EQ(rows[16 * 4999 + 6], -32768);
}

// Random rows, extremes frequent, row counts odd and even and not a multiple of
// eight, against the plain row-by-row formulas: derivation alone, centring
// alone (cells 12-15 random, not derived), and the driver's order.
TEST(LeadDerivation, RandomRowsMatchThePlainFormulas) {
    // A fixed seed repeats the same rows on each run, so a reported row and cell can be found
    // again.
    std::mt19937 random(3836);
    const std::int16_t extremes[] = {-32768, -32767, -2, -1, 0, 1, 2, 32766, 32767};
    // About a third of the cells come from the list of extremes, a third from the full 16-bit
    // range and a third from -100 to 100.
    auto randomCell = [&]() -> std::int16_t {
        if (random() % 3 == 0) return extremes[random() % std::size(extremes)];
        // The remainder is unsigned, so it becomes an int before the subtraction; otherwise small
        // values could not go negative directly.
        if (random() % 2 == 0) return static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
        return static_cast<std::int16_t>(static_cast<int>(random() % 201) - 100);
    };
    const std::uint16_t rowCounts[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 999, 5000, 5001, 11999, 12000};
    for (const std::uint16_t rowCount : rowCounts) {
        for (int trial = 0; trial < 3; ++trial) {
            // One spare row behind rowCount, which nothing may touch.
            std::vector<std::int16_t> input(16 * (std::size_t{rowCount} + 1));
            const bool allExtreme = trial == 2;  // every cell at an end, so the sums are as large as they get
            for (std::int16_t& cell : input) cell = allExtreme ? (random() % 2 == 0 ? -32768 : 32767) : randomCell();

            // Step 0 derives, step 1 centres, step 2 derives and then centres. Each starts from a
            // fresh copy of the same input, so a mismatch names the stage at fault.
            for (int step = 0; step < 3; ++step) {
                std::vector<std::int16_t> got = input, want = input;
                ecgplug::RowMatrix rhythm = {got.data(), static_cast<std::uint16_t>(rowCount + 1), rowCount};
                if (step != 1) {
                    ecgplug::deriveRhythmLeads(rhythm);
                    plain::deriveRhythmLeads(want.data(), rowCount);
                }
                if (step != 0) {
                    ecgplug::removeRhythmMeans(rhythm);
                    plain::removeRhythmMeans(want.data(), rowCount);
                }
                EXPECT_EQ(rhythm.rowCount, rowCount);
                // Runs over the whole vector, so the spare row is compared too; the plain versions
                // stop at rowCount and leave it as it was in the input.
                for (std::size_t c = 0; c < got.size(); ++c)
                    ASSERT_EQ(got[c], want[c]) << "rows " << rowCount << " trial " << trial << " step " << step
                                               << " row " << c / 16 << " cell " << c % 16;
            }
        }
    }
}

}  // namespace
}  // namespace ecgtest
