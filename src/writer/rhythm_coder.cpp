#include "rhythm_coder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "run_code.h"

namespace ecgplug::writer {

namespace {

// Columns whose band-passed shape the record's ends bend: within this many
// values of either end. Between them every column is its neighbour shifted by
// four samples, but for the faint far tails that the ends reflect.
constexpr int kEdgeColumns = 60;
constexpr int kMiddle = kQuarterRateSamples / 2;

bool nearEdge(int m) { return m < kEdgeColumns || m >= kQuarterRateSamples - kEdgeColumns; }

// Column m's band shape from full-rate sample `first` on (the window a caller
// reads, which for a shifted column stays within the middle one's reach of it).
const double* bandFrom(const ModelColumns& columns, int m, int first) {
    if (!columns.shiftedInterior || nearEdge(m)) return columns.band[m] + first;
    return columns.band[kMiddle] + (first - 4 * (m - kMiddle));
}


// The constant that moves the values nearest to multiples of the coded step
// (a circular mean of their positions between steps).
double gridOffset(const double* values, int n, double step) {
    // Each value becomes an angle, one full turn per step, so whole steps drop out and only the
    // fraction counts. Values 0.25, 1.25 and 2.25 with step 1 all point to a quarter turn and give
    // -0.25, which moves them to 0, 1 and 2. The result is at most half a step either way; when
    // the directions cancel exactly, it is 0.
    double c = 0.0;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double angle = 2.0 * std::numbers::pi * values[i] / step;
        c += std::cos(angle);
        s += std::sin(angle);
    }
    if (c == 0.0 && s == 0.0) return 0.0;
    return -std::atan2(s, c) * step / (2.0 * std::numbers::pi);
}

void startLead(int lead, const double* target, RhythmScratch& s) {
    // The mean of each four full-rate samples is the starting point handed to fitModel. The result
    // is kept as real numbers in coded units; rounding waits until the leads have been weighed
    // against each other.
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) sum += target[4 * m + j];
        s.fitted[m] = sum / 4.0;
    }
    fitModel(FitModel::QuarterRate, target, s.fitted, s.fit);
    for (int m = 0; m < kQuarterRateSamples; ++m) s.values[lead][m] = s.fitted[m] / kCodedStep;
}

// error = model(levels) - target, and the same through the band-pass.
void measureLead(int lead, const double* target, RhythmScratch& s) {
    // Works the errors out afresh from s.values, so it serves wherever values were replaced in
    // bulk. changeValue keeps the same three results (error, bandError, errorMean) up to date for
    // single changes.
    for (int m = 0; m < kQuarterRateSamples; ++m) s.levels[m] = s.values[lead][m] * kCodedStep;
    applyModel(FitModel::QuarterRate, s.levels, s.error[lead]);
    for (int n = 0; n < kFullRateSamples; ++n) s.error[lead][n] -= target[n];
    filtFilt(bandPassOfFigures(), s.error[lead], s.bandError[lead], kFullRateSamples, s.filter);
    double mean = 0.0;
    for (int n = 0; n < kFullRateSamples; ++n) mean += s.error[lead][n];
    s.errorMean[lead] = mean / kFullRateSamples;
}

// Most of a value's share of the band lies within this many samples of it: the
// search for a better value looks there only (the errors it keeps are exact).
constexpr int kBandReach = 400;

// `quick`: summed in four parts at once (the same sum, rounded differently, at
// several times the speed: one long chain of additions waits on each one).
double bandDot(const ModelColumns& columns, const double* error, int m, bool quick) {
    const int first = std::max(0, 4 * m - kBandReach);
    const int count = std::min(kFullRateSamples, 4 * m + kBandReach) - first;
    const double* column = bandFrom(columns, m, first);
    error += first;
    double sum = 0.0;
    int n = 0;
    if (quick) {
        double part[4] = {};
        for (; n + 4 <= count; n += 4)
            for (int k = 0; k < 4; ++k) part[k] += column[n + k] * error[n + k];
        sum = (part[0] + part[1]) + (part[2] + part[3]);
    }
    for (; n < count; ++n) sum += column[n] * error[n];
    return sum;
}

int differenceBits(const std::int32_t* c, int m, std::int32_t value) {
    const std::int32_t before = m > 0 ? c[m - 1] : 0;
    // A value is coded as its difference from the one before, so changing it alters two
    // differences: its own and the next one's. The first value is taken against 0, and the last
    // has no next difference.
    int bits = runValueBits(value - before, kLeadRunLimit);
    if (m + 1 < kQuarterRateSamples) bits += runValueBits(c[m + 1] - value, kLeadRunLimit);
    return bits;
}

// The cost as a function of a change of value m of `lead` by `step` coded
// units: g step + h step^2 (+ bits).
struct Slope {
    double g;
    double h;
};

Slope slopeAt(int lead, int m, const RhythmCosts& costs, const ModelColumns& columns, bool quick,
              const RhythmScratch& s) {
    const ModelColumn& column = columns.column[m];
    double g = 0.0;
    for (int j = 0; j < kRhythmLeads; ++j) {
        const double wb = costs.band[lead][j];
        const double wf = costs.full[lead][j];
        if (wb != 0.0) g += wb * bandDot(columns, s.bandError[j], m, quick);
        if (wf != 0.0) {
            double full = 0.0;
            for (int i = 0; i < column.count; ++i) full += column.weights[i] * s.error[j][column.first + i];
            g += wf * (full - columns.sum[m] * s.errorMean[j]);
        }
    }
    const double h = kCodedStep * kCodedStep *
                     (costs.band[lead][lead] * columns.bandNorm[m] + costs.full[lead][lead] * columns.fullNorm[m]);
    return {2.0 * kCodedStep * g, h};
}

// A change reaches the band error this far when carried near its value only:
// every sample that the slopes of the values near it read.
constexpr int kNearReach = 2 * kBandReach;

void changeValue(int lead, int m, double step, const ModelColumns& columns, bool nearOnly, RhythmScratch& s) {
    const ModelColumn& column = columns.column[m];
    const double change = kCodedStep * step;
    for (int i = 0; i < column.count; ++i) s.error[lead][column.first + i] += change * column.weights[i];
    s.errorMean[lead] += change * columns.sum[m] / kFullRateSamples;
    const int first = nearOnly ? std::max(0, 4 * m - kNearReach) : 0;
    const int count = (nearOnly ? std::min(kFullRateSamples, 4 * m + kNearReach) : kFullRateSamples) - first;
    const double* band = bandFrom(columns, m, first);
    double* bandError = s.bandError[lead] + first;
    for (int n = 0; n < count; ++n) bandError[n] += change * band[n];
}

// One pass of real-valued coordinate descent over lead `lead`'s values.
void relaxLead(int lead, const RhythmCosts& costs, const ModelColumns& columns, bool quick, RhythmScratch& s) {
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        const Slope slope = slopeAt(lead, m, costs, columns, quick, s);
        if (slope.h <= 0.0) continue;
        const double step = -slope.g / (2.0 * slope.h);
        if (std::abs(step) < 1e-3) continue;
        s.values[lead][m] += step;
        changeValue(lead, m, step, columns, quick, s);
    }
}

// One pass over lead `lead`'s coded values; answers whether any changed.
bool sweepLead(int lead, const RhythmCosts& costs, const ModelColumns& columns, bool quick, RhythmScratch& s) {
    std::int32_t* c = s.coded[lead];
    bool changed = false;
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        const Slope slope = slopeAt(lead, m, costs, columns, quick, s);
        const double g = slope.g;
        const double h = slope.h;
        if (h <= 0.0) continue;
        const int bitsNow = differenceBits(c, m, c[m]);
        const auto ideal = static_cast<std::int32_t>(std::lround(std::clamp(-g / (2.0 * h), -1e6, 1e6)));
        double best = 0.0;
        std::int32_t bestStep = 0;
        const std::int32_t tries[] = {ideal - 1, ideal, ideal + 1, -1, 1, -c[m] + (m > 0 ? c[m - 1] : 0)};
        for (std::int32_t step : tries) {
            if (step == 0) continue;
            const std::int32_t value = c[m] + step;
            if (value < s.lowest[lead][m] || value > s.highest[lead][m]) continue;
            const double cost = g * step + h * step * step + costs.bit * (differenceBits(c, m, value) - bitsNow);
            if (cost < best - 1e-12) {
                best = cost;
                bestStep = step;
            }
        }
        if (bestStep == 0) continue;
        c[m] += bestStep;
        changeValue(lead, m, bestStep, columns, quick, s);
        changed = true;
    }
    return changed;
}



// The banded cost matrix of a group of one or two leads, values interleaved
// (variable m * count + l), in coded units.
using BandRows = double (*)[2 * (kGramReach + 1)];

void buildNormal(const int* leads, int count, const RhythmCosts& costs, const ModelColumns& columns,
                 BandRows normal) {
    const int n = kQuarterRateSamples * count;
    const int width = count * (kGramReach + 1);
    for (int i = 0; i < n; ++i) std::fill(normal[i], normal[i] + width, 0.0);
    for (int m = 0; m < kQuarterRateSamples; ++m)
        for (int a = 0; a < count; ++a) {
            const int i = m * count + a;
            for (int b = 0; b < count; ++b) {
                const double wb = costs.band[leads[a]][leads[b]] * kCodedStep * kCodedStep;
                const double wf = costs.full[leads[a]][leads[b]] * kCodedStep * kCodedStep;
                for (int d = 0; d <= kGramReach && m + d < kQuarterRateSamples; ++d) {
                    const int j = (m + d) * count + b;
                    if (j < i || j - i >= width) continue;
                    normal[i][j - i] += wb * columns.bandGram[m][d] + wf * columns.fullGram[m][d];
                }
            }
        }
}

// A row of the factor from what the rows above left of it; `diagonal` as built.
void finishRow(double* row, int reach, double diagonal) {
    row[0] = std::sqrt(std::max(row[0], 1e-9 * diagonal));
    for (int c = 1; c < reach; ++c) row[c] /= row[0];
}

// In place: the matrix becomes R, upper and banded, with R^T R = it.
void factorBand(int n, int width, bool quick, BandRows normal, RhythmScratch& s) {
    if (quick) {
        // Row by row, each row then taken out of the rows below it: the same
        // factor, summed in another order, every inner loop a plain run of memory.
        // Two rows at a time: the second is finished once the first is out of it,
        // then both come out of each row below in one pass, the first one's share
        // first, as one row at a time would take them.
        for (int i = 0; i < n; ++i) s.solution[i] = normal[i][0];  // the diagonal as built
        for (int i = 0; i < n; i += 2) {
            double* row = normal[i];
            const int reach = std::min(n - i, width);
            finishRow(row, reach, s.solution[i]);
            if (i + 1 == n) break;
            double* next = normal[i + 1];
            for (int e = 1; e < reach; ++e) next[e - 1] -= row[1] * row[e];
            const int nextReach = std::min(n - i - 1, width);
            finishRow(next, nextReach, s.solution[i + 1]);
            for (int c = 2; c < nextReach + 1; ++c) {
                double* below = normal[i + c];
                const double r = c < reach ? row[c] : 0.0;
                const double rNext = next[c - 1];
                const int both = c < reach ? reach - c : 0;
                int x = 0;
                for (; x < both; ++x) below[x] = (below[x] - r * row[x + c]) - rNext * next[x + c - 1];
                for (; x < nextReach - c + 1; ++x) below[x] -= rNext * next[x + c - 1];
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i; j < std::min(n, i + width); ++j) {
            double sum = normal[i][j - i];
            for (int k = std::max(0, j - width + 1); k < i; ++k) sum -= normal[k][i - k] * normal[k][j - k];
            if (j == i)
                normal[i][0] = std::sqrt(std::max(sum, 1e-9 * normal[i][0]));  // positive; rounding kept at bay
            else
                normal[i][j - i] = sum / normal[i][0];
        }
}

// Solves R^T R x = s.solution in place (R from factorBand).
void solveFactored(int n, int width, const BandRows normal, RhythmScratch& s) {
    double* x = s.solution;
    for (int i = 0; i < n; ++i) {
        double sum = x[i];
        for (int k = std::max(0, i - width + 1); k < i; ++k) sum -= normal[k][i - k] * x[k];
        x[i] = sum / normal[i][0];
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = x[i];
        for (int j = i + 1; j < std::min(n, i + width); ++j) sum -= normal[i][j - i] * x[j];
        x[i] = sum / normal[i][0];
    }
}

// The Cholesky factor of a group's banded cost matrix, in `normal`: the same for
// every step of the group and its rounding (the groups' costs do not mix).
void factorGroup(const int* leads, int count, const RhythmCosts& costs, const ModelColumns& columns, bool quick,
                 BandRows normal, RhythmScratch& s) {
    buildNormal(leads, count, costs, columns, normal);
    factorBand(kQuarterRateSamples * count, count * (kGramReach + 1), quick, normal, s);
}

// One step of the real values of a group towards the cost's minimum (s.normal
// from factorGroup): the exact
// slope, the banded cost matrix as its inverse curvature (it holds the near
// neighbours exactly and lets the slow error settle over the steps).
void refineGroup(const int* leads, int count, const RhythmCosts& costs, const ModelColumns& columns,
                 const double* const* targets, bool quick, const BandRows normal, RhythmScratch& s) {
    const int n = kQuarterRateSamples * count;
    const int width = count * (kGramReach + 1);
    for (int m = 0; m < kQuarterRateSamples; ++m)
        for (int a = 0; a < count; ++a) s.solution[m * count + a] = -0.5 * slopeAt(leads[a], m, costs, columns, quick, s).g;
    solveFactored(n, width, normal, s);
    for (int i = 0; i < n; ++i) {
        s.values[leads[i % count]][i / count] += s.solution[i];
        if (!quick) changeValue(leads[i % count], i / count, s.solution[i], columns, false, s);
    }
    // Every value has moved: measuring the leads afresh costs less than carrying each change.
    if (quick)
        for (int a = 0; a < count; ++a) measureLead(leads[a], targets[leads[a]], s);
}

// Nearest-plane rounding of a group's values, last first (s.normal from factorGroup).
void roundGroup(const int* leads, int count, int pathLimit, bool quick, const BandRows normal, RhythmScratch& s) {
    const int n = kQuarterRateSamples * count;
    const int width = count * (kGramReach + 1);
    for (int a = 0; a < count; ++a) {
        const double offset = gridOffset(s.values[leads[a]], kQuarterRateSamples, 1.0);
        for (int m = 0; m < kQuarterRateSamples; ++m) s.solution[m * count + a] = s.values[leads[a]][m] + offset;
    }
    // Paths in the running, each with its cost so far and its last `width - 1` roundings.
    int paths = 1;
    int nodes = 0;
    s.pathCost[0] = 0.0;
    s.pathNode[0] = -1;
    s.pathHistory[0] = 0;
    struct Candidate {
        double cost;
        int path;
        double value;
    };
    Candidate candidates[3 * kRoundingPaths];
    for (int i = n - 1; i >= 0; --i) {
        const double* row = normal[i];
        const int reach = std::min(n - 1 - i, width - 1);
        int offered = 0;
        for (int p = 0; p < paths; ++p) {
            const double* recent = s.history[s.pathHistory[p]] + i + 1;  // the last values placed, newest first
            double fed = 0.0;
            int k = 0;
            if (quick) {
                double part[4] = {};
                for (; k + 4 <= reach; k += 4)
                    for (int q = 0; q < 4; ++q) part[q] += row[k + q + 1] * recent[k + q];
                fed = (part[0] + part[1]) + (part[2] + part[3]);
            }
            for (; k < reach; ++k) fed += row[k + 1] * recent[k];
            const double centre = s.solution[i] - fed / row[0];
            // The nearest value the lead may take, then its two neighbours.
            const int lead = leads[i % count];
            const double lowest = s.lowest[lead][i / count];
            const double highest = s.highest[lead][i / count];
            const double nearest = std::clamp(std::round(centre), lowest, highest);
            for (double value : {nearest, nearest + (centre > nearest ? 1.0 : -1.0), nearest - (centre > nearest ? 1.0 : -1.0)}) {
                if (value < lowest || value > highest) continue;
                const double r = row[0] * (value - s.solution[i]) + fed;
                candidates[offered++] = {s.pathCost[p] + r * r, p, value};
            }
        }
        const int kept = std::min(offered, pathLimit);
        std::partial_sort(candidates, candidates + kept, candidates + offered,
                          [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
        // A path's first kept continuation takes its history on; any other gets a
        // history no kept path holds, with the part of its parent's that it reads.
        bool handedOn[kRoundingPaths] = {};
        bool held[kRoundingPaths] = {};
        for (int c = 0; c < kept; ++c) {
            const int parent = candidates[c].path;
            s.nextHistory[c] = handedOn[parent] ? -1 : s.pathHistory[parent];
            if (s.nextHistory[c] >= 0) held[s.nextHistory[c]] = true;
            handedOn[parent] = true;
        }
        int spare = 0;
        for (int c = 0; c < kept; ++c) {
            const Candidate& chosen = candidates[c];
            if (s.nextHistory[c] < 0) {
                while (held[spare]) ++spare;
                held[spare] = true;
                s.nextHistory[c] = spare;
                const double* from = s.history[s.pathHistory[chosen.path]];
                std::copy(from + i + 1, from + std::min(n, i + width), s.history[spare] + i + 1);
            }
            s.history[s.nextHistory[c]][i] = chosen.value - s.solution[i];
            s.nextCost[c] = chosen.cost;
            s.nodeValue[nodes] = static_cast<std::int32_t>(chosen.value);
            s.nodeParent[nodes] = s.pathNode[chosen.path];
            s.nextNode[c] = nodes++;
        }
        paths = kept;
        for (int p = 0; p < paths; ++p) {
            s.pathCost[p] = s.nextCost[p];
            s.pathNode[p] = s.nextNode[p];
            s.pathHistory[p] = s.nextHistory[p];
        }
    }
    // The best path, from its last choice (value 0) back to its first (value n - 1).
    int node = s.pathNode[0];
    for (int i = 0; i < n && node >= 0; ++i, node = s.nodeParent[node])
        s.coded[leads[i % count]][i / count] = s.nodeValue[node];
}

}  // namespace

namespace {

// Samples beyond both columns that a band inner product takes in when near (the tails there are below 0.1 %).
constexpr int kGramTail = 1000;

void bandColumn(ModelColumns& columns, int m, double* unit, double* filtered, FiltFiltScratch& scratch) {
    const ModelColumn& column = columns.column[m];
    for (int i = 0; i < column.count; ++i) unit[column.first + i] = column.weights[i];
    filtFilt(bandPassOfFigures(), unit, filtered, kFullRateSamples, scratch);
    for (int n = 0; n < kFullRateSamples; ++n) columns.band[m][n] = static_cast<float>(filtered[n]);
    for (int i = 0; i < column.count; ++i) unit[column.first + i] = 0.0;
}

// The samples where column m's band shape is held: a shifted one ends where
// the middle one's would leave the record (beyond, it counts as 0).
void heldSamples(const ModelColumns& columns, int m, int& first, int& last) {
    if (!columns.shiftedInterior || nearEdge(m)) return;
    const int shift = 4 * (m - kMiddle);
    first = std::max(first, shift);
    last = std::min(last, kFullRateSamples + shift);
}

// Sums of products of runs of float values, each summed in order from its first product
// to its last, several at once: one sum's additions wait on each other, those
// of several sums overlap.
constexpr int kSumsAtOnce = 8;
struct ProductRun {
    const double* a;
    const double* b;
    int length;
};
void sumProducts(const ProductRun* runs, int count, double* sums) {
    for (int first = 0; first < count; first += kSumsAtOnce) {
        const int ways = std::min(kSumsAtOnce, count - first);
        const ProductRun* run = runs + first;
        int common = run[0].length;
        for (int k = 1; k < ways; ++k) common = std::min(common, run[k].length);
        double sum[kSumsAtOnce] = {};
        if (ways == kSumsAtOnce) {
            for (int n = 0; n < common; ++n)
                for (int k = 0; k < kSumsAtOnce; ++k) sum[k] += run[k].a[n] * run[k].b[n];
        } else {
            for (int n = 0; n < common; ++n)
                for (int k = 0; k < ways; ++k) sum[k] += run[k].a[n] * run[k].b[n];
        }
        for (int k = 0; k < ways; ++k) {
            for (int n = common; n < run[k].length; ++n) sum[k] += run[k].a[n] * run[k].b[n];
            sums[first + k] = sum[k];
        }
    }
}

ProductRun bandProductRun(const ModelColumns& columns, int m, int d, bool near) {
    int first = near ? std::max(0, 4 * m - kGramTail) : 0;
    int last = near ? std::min(kFullRateSamples, 4 * (m + d) + kGramTail) : kFullRateSamples;
    heldSamples(columns, m, first, last);
    heldSamples(columns, m + d, first, last);
    return {bandFrom(columns, m, first), bandFrom(columns, m + d, first), std::max(0, last - first)};
}

}  // namespace

void computeModelColumns(ModelColumns& columns, FiltFiltScratch& scratch, ColumnDetail detail) {
    // Away from the ends the model is the same at every value: a column is its
    // neighbour's, four samples on (the ends hold their samples and differ).
    constexpr int kEndColumns = 4;
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        if (m <= kEndColumns || m >= kQuarterRateSamples - kEndColumns) {
            columns.column[m] = quarterRateColumn(m);
            continue;
        }
        columns.column[m] = columns.column[m - 1];
        columns.column[m].first += 4;
    }
    const bool near = detail == ColumnDetail::Near;
    columns.shiftedInterior = near;
    if (detail == ColumnDetail::ShapesOnly) return;
    double unit[kFullRateSamples] = {};
    double filtered[kFullRateSamples];
    if (near) bandColumn(columns, kMiddle, unit, filtered, scratch);
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        const ModelColumn& column = columns.column[m];
        double norm = 0.0;
        double sum = 0.0;
        for (int i = 0; i < column.count; ++i) {
            norm += column.weights[i] * column.weights[i];
            sum += column.weights[i];
        }
        columns.sum[m] = sum;
        columns.fullNorm[m] = norm - sum * sum / kFullRateSamples;
        const bool shifted = near && !nearEdge(m);
        if (!shifted) bandColumn(columns, m, unit, filtered, scratch);
    }
    ProductRun runs[kQuarterRateSamples];
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        int first = 0;
        int last = kFullRateSamples;
        heldSamples(columns, m, first, last);
        const double* band = bandFrom(columns, m, first);
        runs[m] = {band, band, std::max(0, last - first)};
    }
    sumProducts(runs, kQuarterRateSamples, columns.bandNorm);
    // Between the edges the products are those of the middle row, shifted.
    double middle[kGramReach + 1] = {};
    if (near) {
        for (int d = 0; d <= kGramReach; ++d) runs[d] = bandProductRun(columns, kMiddle, d, true);
        sumProducts(runs, kGramReach + 1, middle);
    }
    for (int m = 0; m < kQuarterRateSamples; ++m) {
        // Near the ends the shapes' tails run long: their products are taken whole.
        const bool shifted = near && !nearEdge(m) && !nearEdge(m + kGramReach);
        double products[kGramReach + 1] = {};
        const int reach = std::min(kGramReach, kQuarterRateSamples - 1 - m);
        if (!shifted) {
            for (int d = 0; d <= reach; ++d)
                runs[d] = bandProductRun(columns, m, d, near && !nearEdge(m) && !nearEdge(m + d));
            sumProducts(runs, reach + 1, products);
        }
        for (int d = 0; d <= kGramReach; ++d) {
            columns.bandGram[m][d] = columns.fullGram[m][d] = 0.0;
            if (m + d >= kQuarterRateSamples) continue;
            const double band = shifted ? middle[d] : products[d];
            // Tapered (a triangle), so that the products cut off still make a
            // positive matrix; cut straight, it would go negative above the band.
            columns.bandGram[m][d] = band * (1.0 - d / (kGramReach + 1.0));
            const ModelColumn& a = columns.column[m];
            const ModelColumn& b = columns.column[m + d];
            double full = 0.0;
            for (int i = 0; i < a.count; ++i) {
                const int k = a.first + i - b.first;
                if (k >= 0 && k < b.count) full += a.weights[i] * b.weights[k];
            }
            columns.fullGram[m][d] = full;
        }
    }
}

void codeRhythmLeads(const double* const* targets, const RhythmCosts& costs, const ModelColumns& columns,
                     const RhythmSearch& search, std::int32_t (*coded)[kQuarterRateSamples], RhythmScratch& s,
                     bool fromSettled) {
    const int pathLimit = std::clamp(search.roundingPaths, 1, kRoundingPaths);
    for (int lead = 0; lead < kRhythmLeads; ++lead) {
        if (fromSettled)
            std::copy(s.settled[lead], s.settled[lead] + kQuarterRateSamples, s.values[lead]);
        else
            startLead(lead, targets[lead], s);
        measureLead(lead, targets[lead], s);
    }
    if (!fromSettled)
        for (int sweep = 0; sweep < search.relaxSweeps; ++sweep)
            for (int lead = 0; lead < kRhythmLeads; ++lead) {
                relaxLead(lead, costs, columns, search.quick, s);
                if (search.quick) measureLead(lead, targets[lead], s);
            }
    // I and II together (the limb leads weigh both), then each chest lead alone.
    constexpr int kGroups = kRhythmLeads - 1;
    const int groupLeads[kGroups + 1] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The factors depend on the costs alone: a run with the same costs as the last reuses them.
    const bool factored = s.factorsHeld && s.factoredColumns == &columns && s.factoredQuick == search.quick &&
                          std::memcmp(&s.factoredCosts, &costs, sizeof costs) == 0;
    for (int group = 0; group < kGroups; ++group) {
        const int* leads = group == 0 ? groupLeads : groupLeads + group + 1;
        const int count = group == 0 ? 2 : 1;
        const BandRows normal = s.normal + (group == 0 ? 0 : (group + 1) * kQuarterRateSamples);
        if (!factored) factorGroup(leads, count, costs, columns, search.quick, normal, s);
        for (int step = 0; step < search.refineSteps; ++step)
            refineGroup(leads, count, costs, columns, targets, search.quick, normal, s);
        for (int a = 0; a < count; ++a)
            std::copy(s.values[leads[a]], s.values[leads[a]] + kQuarterRateSamples, s.settled[leads[a]]);
        roundGroup(leads, count, pathLimit, search.quick, normal, s);
    }
    s.factoredCosts = costs;
    s.factoredColumns = &columns;
    s.factoredQuick = search.quick;
    s.factorsHeld = true;
    for (int lead = 0; lead < kRhythmLeads; ++lead) {
        for (int m = 0; m < kQuarterRateSamples; ++m) s.values[lead][m] = s.coded[lead][m];
        measureLead(lead, targets[lead], s);
    }
    for (int sweep = 0; sweep < search.wholeSweeps; ++sweep) {
        bool changed = false;
        for (int lead = 0; lead < kRhythmLeads; ++lead) {
            const bool leadChanged = sweepLead(lead, costs, columns, search.quick, s);
            if (leadChanged && search.quick) {
                for (int m = 0; m < kQuarterRateSamples; ++m) s.values[lead][m] = s.coded[lead][m];
                measureLead(lead, targets[lead], s);
            }
            changed = leadChanged || changed;
        }
        if (!changed) break;
    }
    for (int lead = 0; lead < kRhythmLeads; ++lead) {
        coded[lead][0] = s.coded[lead][0];
        for (int m = 1; m < kQuarterRateSamples; ++m) coded[lead][m] = s.coded[lead][m] - s.coded[lead][m - 1];
    }
}

void roundRhythmLeads(const double* const* targets, std::int32_t (*coded)[kQuarterRateSamples], RhythmScratch& s) {
    for (int lead = 0; lead < kRhythmLeads; ++lead) {
        startLead(lead, targets[lead], s);
        const double offset = gridOffset(s.values[lead], kQuarterRateSamples, 1.0);
        std::int32_t before = 0;
        for (int m = 0; m < kQuarterRateSamples; ++m) {
            const auto value = std::clamp(static_cast<std::int32_t>(std::lround(s.values[lead][m] + offset)),
                                          s.lowest[lead][m], s.highest[lead][m]);
            coded[lead][m] = value - before;
            before = value;
        }
    }
}

LeadError mixedLeadError(const RhythmScratch& s, const double* mix) {
    // Uses the errors left in the scratch by the latest coding. The errors are mixed sample by
    // sample before squaring, so errors shared by two leads can cancel: a mix of -1 on lead 0 and
    // 1 on lead 1 gives the error of their difference.
    LeadError e{0.0, 0.0};
    double sum = 0.0;
    for (int n = 0; n < kFullRateSamples; ++n) {
        double band = 0.0;
        double full = 0.0;
        for (int j = 0; j < kRhythmLeads; ++j) {
            if (mix[j] == 0.0) continue;
            band += mix[j] * s.bandError[j][n];
            full += mix[j] * s.error[j][n];
        }
        e.band += band * band;
        e.full += full * full;
        sum += full;
    }
    // Takes the mean out of the full error, as the search does; both results are sums of squares
    // over the record, not averages.
    e.full -= sum * sum / kFullRateSamples;
    return e;
}

}  // namespace ecgplug::writer
