#include "fit_model.h"

#include <algorithm>

#include "format/filter_taps.h"

namespace ecgplug::writer {

namespace {

constexpr double tapShare(int i) { return format::kEarlyTaps[i] / static_cast<double>(format::kTapSum); }
constexpr double kTaps[4] = {tapShare(0), tapShare(1), tapShare(2), tapShare(3)};  // x[k-2] .. x[k+1] for y[2k]
constexpr int kFitIterations = 80;

int clampIndex(int j, int n) { return j < 0 ? 0 : (j >= n ? n - 1 : j); }

// y[2k] uses x[k-2..k+1] with kTaps; y[2k+1] uses x[k+2..k-1] with the same taps mirrored.
// Only the first and last two k reach past the ends (held there); the loops
// between them skip the clamping and do the same sums in the same order.
constexpr int kEdge = 2;

void upsampleAt(const double* x, int n, int k, double* y) {
    double even = 0.0;
    double odd = 0.0;
    for (int i = 0; i < 4; ++i) {
        even += kTaps[i] * x[clampIndex(k - 2 + i, n)];
        odd += kTaps[i] * x[clampIndex(k + 2 - i, n)];
    }
    y[2 * k] = even;
    y[2 * k + 1] = odd;
}

void upsample(const double* x, int n, double* y) {
    for (int k = 0; k < std::min(kEdge, n); ++k) upsampleAt(x, n, k, y);
    for (int k = kEdge; k < n - kEdge; ++k) {
        double even = 0.0;
        double odd = 0.0;
        for (int i = 0; i < 4; ++i) {
            even += kTaps[i] * x[k - 2 + i];
            odd += kTaps[i] * x[k + 2 - i];
        }
        y[2 * k] = even;
        y[2 * k + 1] = odd;
    }
    for (int k = std::max(kEdge, n - kEdge); k < n; ++k) upsampleAt(x, n, k, y);
}

void upsampleTransposeAt(const double* y, int n, int k, double* x) {
    for (int i = 0; i < 4; ++i) {
        x[clampIndex(k - 2 + i, n)] += kTaps[i] * y[2 * k];
        x[clampIndex(k + 2 - i, n)] += kTaps[i] * y[2 * k + 1];
    }
}

void upsampleTranspose(const double* y, int n, double* x) {
    std::fill(x, x + n, 0.0);
    for (int k = 0; k < std::min(kEdge, n); ++k) upsampleTransposeAt(y, n, k, x);
    for (int k = kEdge; k < n - kEdge; ++k)
        for (int i = 0; i < 4; ++i) {
            x[k - 2 + i] += kTaps[i] * y[2 * k];
            x[k + 2 - i] += kTaps[i] * y[2 * k + 1];
        }
    for (int k = std::max(kEdge, n - kEdge); k < n; ++k) upsampleTransposeAt(y, n, k, x);
}

// Quarter to half rate as the lead decoder does it: z[0] = v[0], z[2m] and
// z[2m-1] at three quarters and a quarter of the way from v[m-1] to v[m],
// z[2q-1] = v[q-1].
void linear(const double* v, int q, double* z) {
    // With q = 2 and v = {0, 4} this gives z = {0, 1, 3, 4}.
    z[0] = v[0];
    for (int m = 1; m < q; ++m) {
        z[2 * m] = 0.75 * v[m] + 0.25 * v[m - 1];
        z[2 * m - 1] = 0.25 * v[m] + 0.75 * v[m - 1];
    }
    z[2 * q - 1] = v[q - 1];
}

void linearTranspose(const double* z, int q, double* v) {
    std::fill(v, v + q, 0.0);
    v[0] += z[0];
    for (int m = 1; m < q; ++m) {
        v[m] += 0.75 * z[2 * m] + 0.25 * z[2 * m - 1];
        v[m - 1] += 0.25 * z[2 * m] + 0.75 * z[2 * m - 1];
    }
    v[q - 1] += z[2 * q - 1];
}

double dot(const double* a, const double* b, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

// product = transpose(model) model input, through the full-rate buffer.
void normalProduct(FitModel model, const double* input, double* product, FitScratch& scratch) {
    applyModel(model, input, scratch.full);
    applyModelTranspose(model, scratch.full, product);
}

}  // namespace

int modelInputLength(FitModel model) {
    return model == FitModel::HalfRate ? kHalfRateSamples : kQuarterRateSamples;
}

void applyModel(FitModel model, const double* input, double* full) {
    if (model == FitModel::HalfRate) {
        upsample(input, kHalfRateSamples, full);
        return;
    }
    double half[kHalfRateSamples];
    linear(input, kQuarterRateSamples, half);
    upsample(half, kHalfRateSamples, full);
}

void applyModelTranspose(FitModel model, const double* full, double* input) {
    if (model == FitModel::HalfRate) {
        upsampleTranspose(full, kHalfRateSamples, input);
        return;
    }
    double half[kHalfRateSamples];
    // The transpose of a product takes its factors in reverse, so the upsampling transpose comes
    // before the linear one.
    upsampleTranspose(full, kHalfRateSamples, half);
    linearTranspose(half, kQuarterRateSamples, input);
}

void fitModel(FitModel model, const double* target, double* input, FitScratch& scratch) {
    const int n = modelInputLength(model);
    // residual = A'target - A'A input
    applyModelTranspose(model, target, scratch.direction);
    normalProduct(model, input, scratch.product, scratch);
    for (int i = 0; i < n; ++i) scratch.residual[i] = scratch.direction[i] - scratch.product[i];
    std::copy(scratch.residual, scratch.residual + n, scratch.direction);
    double rr = dot(scratch.residual, scratch.residual, n);
    const double stop = 1e-20 * (1.0 + dot(target, target, kFullRateSamples));
    const int iterations =
        scratch.iterationLimit > 0 ? std::min(scratch.iterationLimit, kFitIterations) : kFitIterations;
    for (int iteration = 0; iteration < iterations && rr > stop; ++iteration) {
        normalProduct(model, scratch.direction, scratch.product, scratch);
        const double pAp = dot(scratch.direction, scratch.product, n);
        if (pAp <= 0.0) break;
        const double alpha = rr / pAp;
        for (int i = 0; i < n; ++i) {
            input[i] += alpha * scratch.direction[i];
            scratch.residual[i] -= alpha * scratch.product[i];
        }
        const double next = dot(scratch.residual, scratch.residual, n);
        const double beta = next / rr;
        rr = next;
        for (int i = 0; i < n; ++i) scratch.direction[i] = scratch.residual[i] + beta * scratch.direction[i];
    }
}

ModelColumn quarterRateColumn(int m) {
    // Value m reaches half-rate rows 2m-1 .. 2m+2, and those reach full-rate
    // samples 4m-5 .. 4m+8. The full map keeps the edge rules in one place.
    double v[kQuarterRateSamples] = {};
    double full[kFullRateSamples];
    v[m] = 1.0;
    applyModel(FitModel::QuarterRate, v, full);
    ModelColumn column{};
    // The window has one spare sample at each end, 4m-6 to 4m+9, which is 16 samples and just
    // fills weights. At the edges it shrinks: m = 0 gives first = 0 and count = 10. m must lie in
    // 0 .. 1249.
    column.first = std::max(0, 4 * m - 6);
    const int last = std::min(kFullRateSamples - 1, 4 * m + 9);
    column.count = last - column.first + 1;
    for (int i = 0; i < column.count; ++i) column.weights[i] = full[column.first + i];
    return column;
}

}  // namespace ecgplug::writer
