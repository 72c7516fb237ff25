#include "reference_refit.h"

#include <algorithm>
#include <cmath>

#include "format/filter_taps.h"

namespace ecgplug::writer {

namespace {

// Where the signal says nothing about a reference sample, the fit keeps it.
constexpr double kRidge = 1e-2;

// What half-rate row r of a beat adds, as weights on reference samples
// t-1, t, t+1 (t = 125 + r - position): the phase filter inside the window,
// the quarter fades at its edges.
void rowWeights(int r, int phase, int start, int end, double* w) {
    w[0] = w[1] = w[2] = 0.0;
    if (r >= start && r < end) {
        if (phase == 0 || phase == 4) {
            w[1] = 0.5;
            w[2] = 0.5;
        } else if (phase == 1) {
            w[0] = 0.25;
            w[1] = 0.75;
        } else if (phase == 3) {
            w[1] = 0.75;
            w[2] = 0.25;
        } else {
            w[1] = 1.0;
        }
    }
    // The fades put a quarter of the window's edge samples on the rows just outside it and take
    // the same quarters off the edge rows. With phase 2 and a window from 100 to 160, row 99 gets
    // 0.25 of row 100's sample and row 100 keeps 0.75. A window starting at row 0 has no leading
    // fade.
    const int last = std::max(start, end);
    if (start > 0 && r == start - 1) w[2] += 0.25;
    if (start > 0 && r == start) w[1] -= 0.25;
    if (r == last - 1) w[1] -= 0.25;
    if (r == last) w[0] += 0.25;
}

// The first `count` products of rows a and b; `split`: summed in four parts at
// once (rounded differently, several times faster than one chain of additions).
double rowProduct(const double* a, const double* b, int count, bool split) {
    double sum = 0.0;
    int k = 0;
    if (split) {
        double part[4] = {};
        for (; k + 4 <= count; k += 4)
            for (int q = 0; q < 4; ++q) part[q] += a[k + q] * b[k + q];
        sum = (part[0] + part[1]) + (part[2] + part[3]);
    }
    for (; k < count; ++k) sum += a[k] * b[k];
    return sum;
}

// In place: the lower triangle of `a` becomes its Cholesky factor.
void choleskyInPlace(double (*a)[kReferenceLength], bool split) {
    for (int j = 0; j < kReferenceLength; ++j) {
        double d = a[j][j];
        if (split)
            d -= rowProduct(a[j], a[j], j, true);
        else
            for (int k = 0; k < j; ++k) d -= a[j][k] * a[j][k];
        a[j][j] = std::sqrt(std::max(d, 1e-12));
        for (int i = j + 1; i < kReferenceLength; ++i) {
            double v = a[i][j];
            if (split)
                v -= rowProduct(a[i], a[j], j, true);
            else
                for (int k = 0; k < j; ++k) v -= a[i][k] * a[j][k];
            a[i][j] = v / a[j][j];
        }
    }
}

// x holds the right side on entry and the solution on return. Only the lower triangle is read,
// because choleskyInPlace leaves old matrix values above the diagonal.
void choleskySolve(const double (*l)[kReferenceLength], double* x) {
    for (int i = 0; i < kReferenceLength; ++i) {
        double v = x[i];
        for (int k = 0; k < i; ++k) v -= l[i][k] * x[k];
        x[i] = v / l[i][i];
    }
    for (int i = kReferenceLength - 1; i >= 0; --i) {
        double v = x[i];
        for (int k = i + 1; k < kReferenceLength; ++k) v -= l[k][i] * x[k];
        x[i] = v / l[i][i];
    }
}

}  // namespace

void beatShare(int position, int phase, int start, int end, int rowCount, BeatShare& share) {
    const int firstRow = std::max(0, start > 0 ? start - 1 : start);
    const int lastRow = std::min(std::max(start, end), rowCount - 1);
    const int fullRate = 2 * rowCount;
    share.firstSample = std::max(0, 2 * firstRow - 4);
    const int lastSample = std::min(fullRate - 1, 2 * lastRow + 5);
    share.samples = std::max(0, lastSample - share.firstSample + 1);
    for (int i = 0; i < share.samples; ++i) {
        const int n = share.firstSample + i;
        const int k = n / 2;
        const int base = kReferenceFiducial + k - position - 4;
        share.baseIndex[i] = base;
        double* weight = share.weight[i];
        std::fill(weight, weight + kShareTaps, 0.0);
        // Rows k-2 .. k+1 of full-rate sample 2k, k-1 .. k+2 of sample 2k+1.
        const std::int16_t* taps = n % 2 == 0 ? format::kEarlyTaps : format::kLateTaps;
        const int firstOffset = n % 2 == 0 ? -2 : -1;
        for (int tap = 0; tap < 4; ++tap) {
            const int row = std::clamp(k + firstOffset + tap, 0, rowCount - 1);  // the filter holds the ends
            if (row < firstRow || row > lastRow) continue;
            double w[3];
            rowWeights(row, phase, start, end, w);
            const int t = kReferenceFiducial + row - position;
            for (int a = 0; a < 3; ++a) {
                const int index = t - 1 + a;
                const int slot = index - base;
                if (w[a] == 0.0 || index < 0 || index >= kReferenceLength || slot < 0 || slot >= kShareTaps) continue;
                weight[slot] += taps[tap] / static_cast<double>(format::kTapSum) * w[a];
            }
        }
    }
}

void refitReferenceBeats(const double* const* targets, int leadCount, const TableBeat* beats, int beatCount,
                         double (*references)[kReferenceLength], RefitScratch& s) {
    reinsertionWindows(beats, beatCount, kHalfRateSamples, s.windowStart, s.windowEnd);
    // Windows meet but never overlap, so a full-rate sample depends on at most
    // two beats: their shares are summed where they meet.
    auto& count = s.count;
    std::fill(count, count + kFullRateSamples, 0);
    for (int k = 0; k < beatCount; ++k) {
        if (beats[k].kind != kKindReinserted) continue;
        beatShare(beats[k].position, beats[k].phase, s.windowStart[k], s.windowEnd[k], kHalfRateSamples, s.share);
        for (int i = 0; i < s.share.samples; ++i) {
            const int n = s.share.firstSample + i;
            for (int a = 0; a < kShareTaps; ++a) {
                const double weight = s.share.weight[i][a];
                if (weight == 0.0) continue;
                const int index = s.share.baseIndex[i] + a;
                int slot = 0;
                while (slot < count[n] && s.index[n][slot] != index) ++slot;
                if (slot == count[n]) {
                    if (count[n] == kMaxTermsPerSample) continue;
                    s.index[n][slot] = index;
                    s.weight[n][slot] = 0.0;
                    ++count[n];
                }
                s.weight[n][slot] += weight;
            }
        }
    }
    for (auto& row : s.normal) std::fill(row, row + kReferenceLength, 0.0);
    for (int j = 0; j < kReferenceLength; ++j) s.normal[j][j] = kRidge;
    for (int n = 0; n < kFullRateSamples; ++n)
        for (int a = 0; a < count[n]; ++a)
            for (int b = 0; b < count[n]; ++b) s.normal[s.index[n][a]][s.index[n][b]] += s.weight[n][a] * s.weight[n][b];
    choleskyInPlace(s.normal, s.splitSums);
    for (int lead = 0; lead < leadCount; ++lead) {
        for (int j = 0; j < kReferenceLength; ++j) s.rhs[j] = kRidge * references[lead][j];
        for (int n = 0; n < kFullRateSamples; ++n)
            for (int a = 0; a < count[n]; ++a) s.rhs[s.index[n][a]] += s.weight[n][a] * targets[lead][n];
        choleskySolve(s.normal, s.rhs);
        std::copy(s.rhs, s.rhs + kReferenceLength, references[lead]);
    }
}

}  // namespace ecgplug::writer
