/*
 * Doubles the sample rate of 16-bit signals with a four-tap filter, making two outputs per input
 * from a window that reaches two inputs ahead. The entry points differ in memory layout: strided,
 * contiguous, or eight signals per row. Each picks a kernel by divisor, so that 64 and 128 get
 * compile-time arithmetic and the rest a runtime division. The strided and side-by-side kernels
 * rely on reading ahead of their writes; the contiguous one needs separate buffers.
 */
#include "interpolate.h"

#include "interpolate_lanes.h"
#include "platform/lanes.h"

namespace ecgplug {
namespace {

using platform::Lanes16;

// The weights' magnitudes add up to 152, so a sum stays within 152 x 32768 = 4980736 and fits 32
// bits. The quotient can exceed 16 bits and then wraps: a steady 20000 with divisor 64 gives
// 2560000 / 64 = 40000, stored as -25536.
inline std::int16_t divided(std::int32_t sum, std::int32_t divisor) {
    return static_cast<std::int16_t>(sum / divisor);
}

// A constant divisor lets the compiler turn the division into shifts.
template <std::int32_t divisor>
void interpolateStrided(const std::int16_t* input, std::ptrdiff_t inputStride, std::int16_t* output,
                        std::ptrdiff_t outputStride, std::int32_t n, std::int32_t runtimeDivisor) {
    // Template argument 0 selects the divisor passed at run time.
    const std::int32_t d = divisor != 0 ? divisor : runtimeDivisor;
    auto x = [&](std::int32_t j) -> std::int32_t {
        const std::int32_t held = j < 0 ? 0 : (j > n - 1 ? n - 1 : j);
        return input[held * inputStride];
    };
    // Window for k = 0: inputs -2 and -1 are held at x[0], and x(1) is x[0] too when n is 1. Later
    // steps slide it, so past samples the output may have covered are not fetched again.
    std::int32_t xm2 = x(0), xm1 = x(0), x0 = x(0), xp1 = x(1);
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t xp2 = x(k + 2);  // read before y[2k] may cover it
        output[(2 * k) * outputStride] = divided(earlySum(xm2, xm1, x0, xp1), d);
        output[(2 * k + 1) * outputStride] = divided(lateSum(xm1, x0, xp1, xp2), d);
        xm2 = xm1;
        xm1 = x0;
        x0 = xp1;
        xp1 = xp2;
    }
}

constexpr int kLanes = 8;
constexpr int kOutputCells = 16;
constexpr int kFirstLaneCell = 4;

// Output rows 2k and 2k + 1 from the pairs (k-2, k-1), (k-1, k), (k, k+1) and
// (k+1, k+2), held in registers; row k + 2 is loaded before either output
// row is stored.
template <int shift>
void interpolateLanes(const std::int16_t* input, std::int32_t n, std::int16_t* outputRows) {
    using namespace platform;
    // Only the upper end is clamped, as j starts at 0; the initial pairs stand in for rows -2 and
    // -1.
    auto row = [&](std::int32_t j) { return loadLanes(input + kLanes * (j > n - 1 ? n - 1 : j)); };
    const TapWeights w = tapWeights();
    const Lanes16 zero = zeroLanes();
    Lanes16 xp1 = row(1);
    TapPairs pm2 = tapPairs(row(0), row(0)), pm1 = pm2, p0 = tapPairs(row(0), xp1);
    for (std::int32_t k = 0; k < n; ++k) {
        const Lanes16 xp2 = row(k + 2);
        const TapPairs pp1 = tapPairs(xp1, xp2);
        const Lanes16 early = filtered<shift>(pm2, w.earlyOuter, p0, w.earlyInner);
        const Lanes16 late = filtered<shift>(pm1, w.lateInner, pp1, w.lateOuter);
        // Cells 0-3, 12-19 and 28-31 zero, the leads in 4-11 and 20-27; the
        // later stores overwrite parts of the earlier ones.
        std::int16_t* out = outputRows + 2 * kOutputCells * k;
        storeLanes(out, zero);
        storeLanes(out + kFirstLaneCell, early);
        storeLanes(out + kFirstLaneCell + kLanes, zero);
        storeLanes(out + 2 * kOutputCells - kLanes, zero);
        storeLanes(out + kOutputCells + kFirstLaneCell, late);
        // Each pair is interleaved once and used four times: as pp1 now, then as p0, pm1 and pm2
        // in the next three steps.
        pm2 = pm1;
        pm1 = p0;
        p0 = pp1;
        xp1 = xp2;
    }
}

// Any other divisor, one lane at a time.
void interpolateLanesSlowly(const std::int16_t* input, std::int32_t n, std::int32_t divisor,
                            std::int16_t* outputRows) {
    auto x = [&](std::int32_t j, int i) -> std::int32_t {
        return input[kLanes * (j < 0 ? 0 : (j > n - 1 ? n - 1 : j)) + i];
    };
    // Rows k-2 and k-1 are fetched again here. With the input in the output's last quarter, row
    // k-2 starts at cell 24n + 8(k-2), still beyond the 32k cells written so far for k < n.
    for (std::int32_t k = 0; k < n; ++k) {
        std::int16_t out[2 * kOutputCells] = {};
        for (int i = 0; i < kLanes; ++i) {  // all reads before the writes
            out[kFirstLaneCell + i] = divided(earlySum(x(k - 2, i), x(k - 1, i), x(k, i), x(k + 1, i)), divisor);
            out[kOutputCells + kFirstLaneCell + i] =
                divided(lateSum(x(k - 1, i), x(k, i), x(k + 1, i), x(k + 2, i)), divisor);
        }
        for (int c = 0; c < 2 * kOutputCells; ++c) outputRows[2 * kOutputCells * k + c] = out[c];
    }
}

// Stride 1, output apart from the input: eight k at a time in the middle.
template <int shift>
void interpolateContiguously(const std::int16_t* input, std::int16_t* output, std::int32_t n) {
    using namespace platform;
    constexpr std::int32_t kEdge = 2;
    const TapWeights w = tapWeights();
    std::int32_t k = kEdge;
    // A block reads x[k-2] to x[k+9]: n = 12 allows one, for k = 2 to 9, and leaves 0, 1, 10 and
    // 11 to single; n = 11 allows none.
    for (; k + kLanes + kEdge <= n; k += kLanes) {
        const std::int16_t* x = input + k;
        const Lanes16 xm2 = loadLanes(x - 2), xm1 = loadLanes(x - 1), x0 = loadLanes(x), xp1 = loadLanes(x + 1),
                      xp2 = loadLanes(x + 2);
        const Lanes16 early = filtered<shift>(tapPairs(xm2, xm1), w.earlyOuter, tapPairs(x0, xp1), w.earlyInner);
        const Lanes16 late = filtered<shift>(tapPairs(xm1, x0), w.lateInner, tapPairs(xp1, xp2), w.lateOuter);
        // Interleaving restores output order: early 0, late 0, early 1, late 1 and so on.
        storeLanes(output + 2 * k, interleaveLow(early, late));
        storeLanes(output + 2 * k + kLanes, interleaveHigh(early, late));
    }
    // The edges, where samples are held, and what is left over.
    auto held = [&](std::int32_t j) -> std::int32_t { return input[j < 0 ? 0 : (j > n - 1 ? n - 1 : j)]; };
    auto single = [&](std::int32_t at) {
        output[2 * at] = divided(earlySum(held(at - 2), held(at - 1), held(at), held(at + 1)), 1 << shift);
        output[2 * at + 1] = divided(lateSum(held(at - 1), held(at), held(at + 1), held(at + 2)), 1 << shift);
    };
    // These steps read the first inputs after the middle outputs are stored, which is why the
    // buffers must not overlap.
    for (std::int32_t at = 0; at < kEdge && at < n; ++at) single(at);
    for (std::int32_t at = k < kEdge ? kEdge : k; at < n; ++at) single(at);
}

}  // namespace

void interpolate2x(const std::int16_t* input, std::ptrdiff_t inputStride, std::int16_t* output,
                   std::ptrdiff_t outputStride, std::int32_t n, std::int32_t divisor) {
    // With n = 0 the clamp would give index -1, and the window is filled before the loop tests n.
    if (n < 1) return;
    if (divisor == kReferenceDivisor)
        interpolateStrided<kReferenceDivisor>(input, inputStride, output, outputStride, n, divisor);
    else if (divisor == kRhythmDivisor)
        interpolateStrided<kRhythmDivisor>(input, inputStride, output, outputStride, n, divisor);
    else
        interpolateStrided<0>(input, inputStride, output, outputStride, n, divisor);
}

void interpolate2xApart(const std::int16_t* input, std::int16_t* output, std::int32_t n, std::int32_t divisor) {
    if (n < 1) return;
    if (divisor == kReferenceDivisor)
        interpolateContiguously<7>(input, output, n);
    else if (divisor == kRhythmDivisor)
        interpolateContiguously<6>(input, output, n);
    else
        interpolateStrided<0>(input, 1, output, 1, n, divisor);
}

void interpolate2xSideBySide(const std::int16_t* input, std::int32_t n, std::int32_t divisor,
                             std::int16_t* outputRows) {
    if (n < 1) return;
    if (divisor == kRhythmDivisor)
        interpolateLanes<6>(input, n, outputRows);
    else if (divisor == kReferenceDivisor)
        interpolateLanes<7>(input, n, outputRows);
    else
        interpolateLanesSlowly(input, n, divisor, outputRows);
}

}  // namespace ecgplug
