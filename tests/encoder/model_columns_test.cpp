// The rhythm coder's model columns: what the quicker forms take as given
// against what the full computation finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "writer/fit_model.h"
#include "writer/rhythm_coder.h"

namespace ecgplug::writer {
namespace {

TEST(ModelColumns, ShiftedColumnsAreTheModelsOwn) {
    auto columns = std::make_unique<ModelColumns>();
    auto scratch = std::make_unique<FiltFiltScratch>();
    computeModelColumns(*columns, *scratch, ColumnDetail::ShapesOnly);
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        const ModelColumn expected = quarterRateColumn(m);
        const ModelColumn& got = columns->column[m];
        ASSERT_EQ(got.first, expected.first) << m;
        ASSERT_EQ(got.count, expected.count) << m;
        for (int i = 0; i < expected.count; ++i) ASSERT_EQ(got.weights[i], expected.weights[i]) << m << " " << i;
    }
}

// Between the edges a band shape is the middle one's shifted: near each value,
// where the search reads it, it differs from its own filtered shape by a small
// share of its peak, and so do the norms and the products the rounding weighs.
TEST(ModelColumns, NearShapesFollowTheFilteredOnes) {
    auto exact = std::make_unique<ModelColumns>();
    auto near = std::make_unique<ModelColumns>();
    auto scratch = std::make_unique<FiltFiltScratch>();
    computeModelColumns(*exact, *scratch, ColumnDetail::Exact);
    computeModelColumns(*near, *scratch, ColumnDetail::Near);
    EXPECT_FALSE(exact->shiftedInterior);
    ASSERT_TRUE(near->shiftedInterior);
    constexpr int kReach = 800;  // full-rate samples each side of a value that the search reads
    for (int m : {0, 3, 59, 60, 61, 200, 625, 1000, 1189, 1190, 1230, 1249}) {
        SCOPED_TRACE(m);
        const double* own = exact->band[m];
        double peak = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n) peak = std::max(peak, std::abs(double{own[n]}));
        const int shift = 4 * (m - kQuarterRateSamples / 2);
        const bool shifted = m >= 60 && m < kQuarterRateSamples - 60;
        double worst = 0.0;
        for (int n = std::max(0, 4 * m - kReach); n < std::min(kFullRateSamples, 4 * m + kReach); ++n) {
            const double got = shifted ? near->band[kQuarterRateSamples / 2][n - shift] : near->band[m][n];
            worst = std::max(worst, std::abs(got - own[n]));
        }
        EXPECT_LT(worst, 0.01 * peak);
        if (!shifted) {
            EXPECT_EQ(worst, 0.0);
        }
        EXPECT_NEAR(near->bandNorm[m], exact->bandNorm[m], 0.01 * exact->bandNorm[m]);
        for (int d = 0; d <= kGramReach && m + d < kQuarterRateSamples; ++d)
            EXPECT_NEAR(near->bandGram[m][d], exact->bandGram[m][d], 0.01 * exact->bandGram[m][0]) << d;
        EXPECT_EQ(near->fullNorm[m], exact->fullNorm[m]);
    }
}

}  // namespace
}  // namespace ecgplug::writer
