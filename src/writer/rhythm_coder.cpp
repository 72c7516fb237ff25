#include "rhythm_coder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ecgplug::writer {

namespace {

constexpr int kSweeps = 4;
constexpr std::int32_t kLevelLimit = 16000;  // half-rate units: the doubled output stays in 16 bits

// The constant that moves the values nearest to multiples of the coded step
// (a circular mean of their positions between steps).
double gridOffset(const double* values, int n) {
    double c = 0.0;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * std::numbers::pi * values[i] / kCodedStep;
        c += std::cos(angle);
        s += std::sin(angle);
    }
    if (c == 0.0 && s == 0.0) return 0.0;
    return -std::atan2(s, c) * kCodedStep / (2.0 * std::numbers::pi);
}

}  // namespace

void computeModelColumns(ModelColumns& columns) {
    for (int m = 0; m < kQuarterRateSamples; ++m) columns.column[m] = quarterRateColumn(m);
}

void codeRhythmLead(const double* target, const ModelColumns& columns, std::int32_t* coded, RhythmScratch& s) {
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) sum += target[4 * m + j];
        s.fitted[m] = sum / 4.0;
    }
    fitModel(FitModel::QuarterRate, target, s.fitted, s.fit);
    const double offset = gridOffset(s.fitted, kQuarterRateSamples);
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        const double steps = std::round((s.fitted[m] + offset) / kCodedStep);
        const std::int32_t level = static_cast<std::int32_t>(steps) * kCodedStep;
        s.levels[m] = std::clamp(level, -kLevelLimit, kLevelLimit);
    }

    // error = model(levels) - (target + offset); a step up or down where it helps.
    double levels[kQuarterRateSamples];
    for (int m = 0; m < kQuarterRateSamples; ++m) levels[m] = s.levels[m];
    applyModel(FitModel::QuarterRate, levels, s.error);
    for (int n = 0; n < kFullRateSamples; ++n) s.error[n] -= target[n] + offset;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        bool changed = false;
        for (int m = 0; m < kQuarterRateSamples; ++m) {
            const ModelColumn& column = columns.column[m];
            double g = 0.0;
            double c2 = 0.0;
            for (int i = 0; i < column.count; ++i) {
                g += column.weights[i] * s.error[column.first + i];
                c2 += column.weights[i] * column.weights[i];
            }
            // Change of the squared error for a step of +-kCodedStep.
            const double up = 2.0 * kCodedStep * g + kCodedStep * kCodedStep * c2;
            const double down = -2.0 * kCodedStep * g + kCodedStep * kCodedStep * c2;
            int step = 0;
            if (up < 0.0 && up <= down && s.levels[m] + kCodedStep <= kLevelLimit) step = kCodedStep;
            else if (down < 0.0 && s.levels[m] - kCodedStep >= -kLevelLimit) step = -kCodedStep;
            if (step == 0) continue;
            s.levels[m] += step;
            for (int i = 0; i < column.count; ++i) s.error[column.first + i] += step * column.weights[i];
            changed = true;
        }
        if (!changed) break;
    }

    coded[0] = s.levels[0] / kCodedStep;
    for (int m = 1; m < kQuarterRateSamples; ++m) coded[m] = (s.levels[m] - s.levels[m - 1]) / kCodedStep;
}

}  // namespace ecgplug::writer
