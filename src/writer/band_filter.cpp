/*
 * Designs Butterworth filters and runs them forward and backward over a signal, so that the result
 * has no phase shift. A design starts as analogue poles, is moved to the wanted band, mapped to
 * the digital plane by the bilinear transform and only then expanded into coefficients. Cut-off
 * frequencies are warped beforehand to cancel the distortion of that mapping. filtFilt extends the
 * signal at both ends and starts each pass from a steady state to keep edge transients small.
 */
#include "band_filter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace ecgplug::writer {

namespace {

using Complex = std::complex<double>;

// Only the first `zeros` and `poles` entries count. Both arrays hold kMaxFilterOrder roots, which
// the order limits in the public designers ensure.
struct ZeroPoleGain {
    int zeros;
    int poles;
    Complex z[kMaxFilterOrder];
    Complex p[kMaxFilterOrder];
    double k;
};

// Poles of the analogue prototype, in SciPy's order: -exp(j pi m / (2N)), m = -N+1, -N+3, ... N-1.
ZeroPoleGain prototype(int order) {
    ZeroPoleGain f{};
    f.poles = order;
    f.k = 1.0;
    for (int i = 0; i < order; ++i) {
        // Since |m| stays below the order, each pole has a negative real part, which makes the
        // filter stable. Order 2 gives m = -1 and 1, and poles near -0.707 + 0.707j and -0.707 -
        // 0.707j.
        const double m = -order + 1 + 2 * i;
        f.p[i] = -std::exp(Complex(0.0, std::numbers::pi * m / (2.0 * order)));
    }
    return f;
}

// The analogue frequency that the bilinear transform (at fs = 2) maps to `hz`.
double warped(double hz, double sampleRate) {
    // 1.0 stands for half the sampling rate, where the tangent has its pole, so hz must stay below
    // that. 40 Hz at 500 Hz gives 0.16 and a result of about 1.027.
    const double normalised = 2.0 * hz / sampleRate;
    return 4.0 * std::tan(std::numbers::pi * normalised / 2.0);
}

void toLowPass(ZeroPoleGain& f, double wo) {
    for (int i = 0; i < f.zeros; ++i) f.z[i] *= wo;
    for (int i = 0; i < f.poles; ++i) f.p[i] *= wo;
    // Offsets the scaling of the roots, so the gain at zero frequency is unchanged.
    f.k *= std::pow(wo, f.poles - f.zeros);
}

// Every root becomes two whose product is wo squared, so the order doubles. The result is built in
// a separate object because the old roots are read throughout.
void toBandPass(ZeroPoleGain& f, double wo, double bw) {
    const int degree = f.poles - f.zeros;
    ZeroPoleGain out{};
    for (int i = 0; i < f.zeros; ++i) {
        const Complex lp = f.z[i] * bw / 2.0;
        out.z[i] = lp + std::sqrt(lp * lp - wo * wo);
        out.z[f.zeros + i] = lp - std::sqrt(lp * lp - wo * wo);
    }
    out.zeros = 2 * f.zeros;
    for (int i = 0; i < f.poles; ++i) {
        const Complex lp = f.p[i] * bw / 2.0;
        out.p[i] = lp + std::sqrt(lp * lp - wo * wo);
        out.p[f.poles + i] = lp - std::sqrt(lp * lp - wo * wo);
    }
    out.poles = 2 * f.poles;
    // Zeros at the origin block a constant input; the bilinear transform later moves them to z =
    // 1.
    for (int i = 0; i < degree; ++i) out.z[out.zeros++] = 0.0;
    out.k = f.k * std::pow(bw, degree);
    f = out;
}

void bilinear(ZeroPoleGain& f) {
    constexpr double fs2 = 4.0;  // 2 x the design rate of 2
    const int degree = f.poles - f.zeros;
    Complex num = 1.0;
    Complex den = 1.0;
    for (int i = 0; i < f.zeros; ++i) {
        // The gain factor needs the analogue root, so it is taken before the next line replaces
        // that root.
        num *= fs2 - f.z[i];
        f.z[i] = (fs2 + f.z[i]) / (fs2 - f.z[i]);
    }
    for (int i = 0; i < f.poles; ++i) {
        den *= fs2 - f.p[i];
        f.p[i] = (fs2 + f.p[i]) / (fs2 - f.p[i]);
    }
    // Zeros at infinity land on -1, half the sampling rate. Afterwards there are as many zeros as
    // poles, which toFilter relies on to give b and a the same length.
    for (int i = 0; i < degree; ++i) f.z[f.zeros++] = -1.0;
    // Conjugate roots make the ratio real apart from rounding.
    f.k *= (num / den).real();
}

// Coefficients of prod (x - root), highest power first, as numpy.poly builds them.
void polynomial(const Complex* roots, int count, double* out) {
    Complex c[kMaxFilterTaps] = {1.0};
    // The inner loop runs downward so that c[i - 1] still belongs to the previous round. Roots 2
    // and 3 give 1, -2 and then 1, -5, 6. The leading coefficient stays 1, so the filter never has
    // to divide by a[0].
    for (int r = 0; r < count; ++r)
        for (int i = r + 1; i >= 1; --i) c[i] -= roots[r] * c[i - 1];
    for (int i = 0; i <= count; ++i) out[i] = c[i].real();
}

IirFilter toFilter(const ZeroPoleGain& f) {
    IirFilter filter{};
    filter.taps = f.poles + 1;
    polynomial(f.z, f.zeros, filter.b);
    for (int i = 0; i < filter.taps; ++i) filter.b[i] *= f.k;
    polynomial(f.p, f.poles, filter.a);
    return filter;
}

// The state that makes the filter's output steady for a constant input of 1
// (lfilter_zi): solves (I - companion(a)^T) zi = b[1:] - a[1:] b[0].
void steadyState(const IirFilter& f, double* zi) {
    // Gaussian elimination on the matrix with the right side as its last column. For one state it
    // reduces to (b1 - a1 b0) / (1 + a1): with b = 0.5, 0.5 and a = 1, 0 the state is 0.5, and a
    // first input of 1 at once gives 1.
    const int n = f.taps - 1;
    double m[kMaxFilterOrder][kMaxFilterOrder + 1] = {};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // companion(a): first row -a[1:], ones below the diagonal; transposed.
            const double c = j == 0 ? -f.a[i + 1] : (i == j - 1 ? 1.0 : 0.0);
            m[i][j] = (i == j ? 1.0 : 0.0) - c;
        }
        m[i][n] = f.b[i + 1] - f.a[i + 1] * f.b[0];
    }
    for (int col = 0; col < n; ++col) {
        // Taking the largest remaining entry as pivot limits rounding error and avoids dividing by
        // a zero that another row could replace.
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
        for (int j = 0; j <= n; ++j) std::swap(m[col][j], m[pivot][j]);
        for (int r = col + 1; r < n; ++r) {
            const double factor = m[r][col] / m[col][col];
            for (int j = col; j <= n; ++j) m[r][j] -= factor * m[col][j];
        }
    }
    // From the last row upward, since each row needs the unknowns behind it.
    for (int i = n - 1; i >= 0; --i) {
        double sum = m[i][n];
        for (int j = i + 1; j < n; ++j) sum -= m[i][j] * zi[j];
        zi[i] = sum / m[i][i];
    }
}

// lfilter (direct form II transposed) in place, started from zi x first sample.
// The order is a constant here so that the state stays in registers.
template <int kOrder>
void runFilterOfOrder(const IirFilter& f, const double* zi, double* x, int n) {
    double b[kMaxFilterTaps];
    double a[kMaxFilterTaps];
    for (int i = 0; i <= kOrder; ++i) {
        b[i] = f.b[i];
        a[i] = f.a[i];
    }
    double z[kMaxFilterOrder];
    // Reads x[0] before the loop overwrites it, so n must be at least 1.
    for (int i = 0; i < kOrder; ++i) z[i] = zi[i] * x[0];
    for (int t = 0; t < n; ++t) {
        const double in = x[t];
        const double out = b[0] * in + z[0];
        // Ascending order matters: z[i + 1] must still hold the previous sample's state. The last
        // state has no successor and is set separately, which also covers order 1, where this loop
        // is empty.
        for (int i = 0; i + 1 < kOrder; ++i) z[i] = b[i + 1] * in + z[i + 1] - a[i + 1] * out;
        z[kOrder - 1] = b[kOrder] * in - a[kOrder] * out;
        x[t] = out;
    }
}

// Turns the run-time order into a template argument: with taps = 2 only kOrders = 0 matches and
// order 1 runs. An order outside 1 to kMaxFilterOrder matches nothing and leaves x unchanged.
template <int... kOrders>
void runFilterOf(std::integer_sequence<int, kOrders...>, const IirFilter& f, const double* zi, double* x, int n) {
    ((f.taps - 1 == kOrders + 1 ? runFilterOfOrder<kOrders + 1>(f, zi, x, n) : void()), ...);
}

void runFilter(const IirFilter& f, const double* zi, double* x, int n) {
    runFilterOf(std::make_integer_sequence<int, kMaxFilterOrder>{}, f, zi, x, n);
}

}  // namespace

// An order outside the supported range is clamped without notice.
IirFilter butterworthLowPass(int order, double hz, double sampleRate) {
    ZeroPoleGain f = prototype(std::clamp(order, 1, kMaxFilterOrder));
    toLowPass(f, warped(hz, sampleRate));
    bilinear(f);
    return toFilter(f);
}

// `order` is that of the prototype: N gives 2N poles and 2N + 1 taps, hence the limit of half the
// maximum. lowHz must be above 0 and below highHz.
IirFilter butterworthBandPass(int order, double lowHz, double highHz, double sampleRate) {
    ZeroPoleGain f = prototype(std::clamp(order, 1, kMaxFilterOrder / 2));
    const double low = warped(lowHz, sampleRate);
    const double high = warped(highHz, sampleRate);
    toBandPass(f, std::sqrt(low * high), high - low);
    bilinear(f);
    return toFilter(f);
}

// n must exceed 3 x taps, as the padding reads in[pad] and in[n - 1 - pad]; 9 taps need at least
// 28 samples. The scratch must hold n + 2 x pad values. `in` is fully read before `out` is
// written, so both may be the same array.
void filtFilt(const IirFilter& f, const double* in, double* out, int n, FiltFiltScratch& s) {
    const int pad = 3 * f.taps;
    double* e = s.extended;
    // Reflects the signal through its end point, which continues its level and slope: a start of
    // 5, 7 is preceded by 2 x 5 - 7 = 3.
    for (int i = 0; i < pad; ++i) e[i] = 2.0 * in[0] - in[pad - i];
    std::copy(in, in + n, e + pad);
    for (int i = 0; i < pad; ++i) e[pad + n + i] = 2.0 * in[n - 1] - in[n - 2 - i];
    const int total = n + 2 * pad;
    double zi[kMaxFilterOrder];
    steadyState(f, zi);
    runFilter(f, zi, e, total);
    std::reverse(e, e + total);
    // The pass over the reversed signal cancels the delay of the first and applies the attenuation
    // a second time.
    runFilter(f, zi, e, total);
    std::reverse(e, e + total);
    std::copy(e + pad, e + pad + n, out);
}

}  // namespace ecgplug::writer

namespace ecgplug::writer {

// Designed on the first call and shared from then on; C++ makes that initialisation thread-safe.
// The coefficients fit only signals sampled at 500 Hz.
const IirFilter& bandPassOfFigures() {
    static const IirFilter filter = butterworthBandPass(4, 0.5, 40.0, 500.0);
    return filter;
}

}  // namespace ecgplug::writer
