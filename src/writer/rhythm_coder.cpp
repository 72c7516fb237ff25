#include "rhythm_coder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "run_code.h"

namespace ecgplug::writer {

namespace {

constexpr int kMaxSweeps = 12;
constexpr std::int32_t kLevelLimit = 16000 / kCodedStep;  // coded units: the doubled output stays in 16 bits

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

void startLead(const double* target, std::int32_t* coded, RhythmScratch& s) {
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) sum += target[4 * m + j];
        s.fitted[m] = sum / 4.0;
    }
    fitModel(FitModel::QuarterRate, target, s.fitted, s.fit);
    const double offset = gridOffset(s.fitted, kQuarterRateSamples);
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        const auto steps = static_cast<std::int32_t>(std::round((s.fitted[m] + offset) / kCodedStep));
        coded[m] = std::clamp(steps, -kLevelLimit, kLevelLimit);
    }
}

// error = model(levels) - target.
void measureLead(int lead, const double* target, RhythmScratch& s) {
    for (int m = 0; m < kQuarterRateSamples; ++m) s.levels[m] = s.coded[lead][m] * double{kCodedStep};
    applyModel(FitModel::QuarterRate, s.levels, s.error[lead]);
    for (int n = 0; n < kFullRateSamples; ++n) s.error[lead][n] -= target[n];
}

// Most of a value's share of the band lies within this many samples of it: the
// search for a better value looks there only (the errors it keeps are exact).
constexpr int kBandReach = 400;

double bandDot(const float* column, const double* error, int m) {
    const int first = std::max(0, 4 * m - kBandReach);
    const int last = std::min(kFullRateSamples, 4 * m + kBandReach);
    double sum = 0.0;
    for (int n = first; n < last; ++n) sum += column[n] * error[n];
    return sum;
}

int differenceBits(const std::int32_t* c, int m, std::int32_t value) {
    const std::int32_t before = m > 0 ? c[m - 1] : 0;
    int bits = runValueBits(value - before, kLeadRunLimit);
    if (m + 1 < kQuarterRateSamples) bits += runValueBits(c[m + 1] - value, kLeadRunLimit);
    return bits;
}

// One pass over lead `lead`'s values; answers whether any changed.
bool sweepLead(int lead, const RhythmCosts& costs, const ModelColumns& columns, RhythmScratch& s) {
    std::int32_t* c = s.coded[lead];
    bool changed = false;
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        const ModelColumn& column = columns.column[m];
        const float* band = columns.band[m];
        // The cost as a function of a change of `step` coded units: g step + h step^2 + bits.
        double g = 0.0;
        for (int j = 0; j < kRhythmLeads; ++j) {
            const double wb = costs.band[lead][j];
            const double wf = costs.full[lead][j];
            if (wb != 0.0) g += wb * bandDot(band, s.bandError[j], m);
            if (wf != 0.0) {
                double full = 0.0;
                for (int i = 0; i < column.count; ++i) full += column.weights[i] * s.error[j][column.first + i];
                g += wf * (full - columns.sum[m] * s.errorMean[j]);
            }
        }
        g *= 2.0 * kCodedStep;
        const double h = kCodedStep * kCodedStep *
                         (costs.band[lead][lead] * columns.bandNorm[m] + costs.full[lead][lead] * columns.fullNorm[m]);
        if (h <= 0.0) continue;
        const int bitsNow = differenceBits(c, m, c[m]);
        const auto ideal = static_cast<std::int32_t>(std::lround(std::clamp(-g / (2.0 * h), -1e6, 1e6)));
        double best = 0.0;
        std::int32_t bestStep = 0;
        const std::int32_t tries[] = {ideal - 1, ideal, ideal + 1, -1, 1, -c[m] + (m > 0 ? c[m - 1] : 0)};
        for (std::int32_t step : tries) {
            if (step == 0) continue;
            const std::int32_t value = c[m] + step;
            if (value < -kLevelLimit || value > kLevelLimit) continue;
            const double cost = g * step + h * step * step + costs.bit * (differenceBits(c, m, value) - bitsNow);
            if (cost < best - 1e-12) {
                best = cost;
                bestStep = step;
            }
        }
        if (bestStep == 0) continue;
        c[m] += bestStep;
        const double change = double{kCodedStep} * bestStep;
        for (int i = 0; i < column.count; ++i) s.error[lead][column.first + i] += change * column.weights[i];
        s.errorMean[lead] += change * columns.sum[m] / kFullRateSamples;
        double* bandError = s.bandError[lead];
        for (int n = 0; n < kFullRateSamples; ++n) bandError[n] += change * band[n];
        changed = true;
    }
    return changed;
}

}  // namespace

void computeModelColumns(ModelColumns& columns, FiltFiltScratch& scratch) {
    double unit[kFullRateSamples] = {};
    double filtered[kFullRateSamples];
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        ModelColumn& column = columns.column[m];
        column = quarterRateColumn(m);
        double norm = 0.0;
        for (int i = 0; i < column.count; ++i) {
            unit[column.first + i] = column.weights[i];
            norm += column.weights[i] * column.weights[i];
        }
        double sum = 0.0;
        for (int i = 0; i < column.count; ++i) sum += column.weights[i];
        columns.sum[m] = sum;
        columns.fullNorm[m] = norm - sum * sum / kFullRateSamples;
        filtFilt(bandPassOfFigures(), unit, filtered, kFullRateSamples, scratch);
        double bandNorm = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n) {
            columns.band[m][n] = static_cast<float>(filtered[n]);
            bandNorm += double{columns.band[m][n]} * columns.band[m][n];
        }
        columns.bandNorm[m] = bandNorm;
        for (int i = 0; i < column.count; ++i) unit[column.first + i] = 0.0;
    }
}

void codeRhythmLeads(const double* const* targets, const RhythmCosts& costs, const ModelColumns& columns,
                     std::int32_t (*coded)[kQuarterRateSamples], RhythmScratch& s) {
    for (int lead = 0; lead < kRhythmLeads; ++lead) {
        startLead(targets[lead], s.coded[lead], s);
        measureLead(lead, targets[lead], s);
        filtFilt(bandPassOfFigures(), s.error[lead], s.bandError[lead], kFullRateSamples, s.filter);
        double mean = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n) mean += s.error[lead][n];
        s.errorMean[lead] = mean / kFullRateSamples;
    }
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        bool changed = false;
        for (int lead = 0; lead < kRhythmLeads; ++lead) changed = sweepLead(lead, costs, columns, s) || changed;
        if (!changed) break;
    }
    for (int lead = 0; lead < kRhythmLeads; ++lead) {
        coded[lead][0] = s.coded[lead][0];
        for (int m = 1; m < kQuarterRateSamples; ++m) coded[lead][m] = s.coded[lead][m] - s.coded[lead][m - 1];
    }
}

}  // namespace ecgplug::writer
