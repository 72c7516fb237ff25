#include "interpolate.h"

namespace ecgplug {
namespace {

inline std::int16_t divided(std::int32_t sum, std::int32_t divisor) {
    return static_cast<std::int16_t>(sum / divisor);
}

// A constant divisor lets the compiler turn the division into shifts.
template <std::int32_t divisor>
void interpolateStrided(const std::int16_t* input, std::ptrdiff_t inputStride, std::int16_t* output,
                        std::ptrdiff_t outputStride, std::int32_t n, std::int32_t runtimeDivisor) {
    const std::int32_t d = divisor != 0 ? divisor : runtimeDivisor;
    auto x = [&](std::int32_t j) -> std::int32_t {
        const std::int32_t held = j < 0 ? 0 : (j > n - 1 ? n - 1 : j);
        return input[held * inputStride];
    };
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

template <std::int32_t divisor>
void interpolateLanes(const std::int16_t* input, std::int32_t n, std::int32_t runtimeDivisor,
                      std::int16_t* outputRows) {
    const std::int32_t d = divisor != 0 ? divisor : runtimeDivisor;
    auto row = [&](std::int32_t j) { return input + kLanes * (j > n - 1 ? n - 1 : j); };
    std::int32_t xm2[kLanes], xm1[kLanes], x0[kLanes], xp1[kLanes], xp2[kLanes];
    for (int i = 0; i < kLanes; ++i) {
        xm2[i] = xm1[i] = x0[i] = input[i];
        xp1[i] = row(1)[i];
    }
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int16_t* ahead = row(k + 2);
        for (int i = 0; i < kLanes; ++i) xp2[i] = ahead[i];
        std::int16_t early[kOutputCells] = {};
        std::int16_t late[kOutputCells] = {};
        for (int i = 0; i < kLanes; ++i) {
            early[kFirstLaneCell + i] = divided(earlySum(xm2[i], xm1[i], x0[i], xp1[i]), d);
            late[kFirstLaneCell + i] = divided(lateSum(xm1[i], x0[i], xp1[i], xp2[i]), d);
        }
        std::int16_t* out = outputRows + 2 * kOutputCells * k;
        for (int c = 0; c < kOutputCells; ++c) out[c] = early[c];
        for (int c = 0; c < kOutputCells; ++c) out[kOutputCells + c] = late[c];
        for (int i = 0; i < kLanes; ++i) {
            xm2[i] = xm1[i];
            xm1[i] = x0[i];
            x0[i] = xp1[i];
            xp1[i] = xp2[i];
        }
    }
}

}  // namespace

void interpolate2x(const std::int16_t* input, std::ptrdiff_t inputStride, std::int16_t* output,
                   std::ptrdiff_t outputStride, std::int32_t n, std::int32_t divisor) {
    if (n < 1) return;
    if (divisor == kReferenceDivisor)
        interpolateStrided<kReferenceDivisor>(input, inputStride, output, outputStride, n, divisor);
    else if (divisor == kRhythmDivisor)
        interpolateStrided<kRhythmDivisor>(input, inputStride, output, outputStride, n, divisor);
    else
        interpolateStrided<0>(input, inputStride, output, outputStride, n, divisor);
}

void interpolate2xSideBySide(const std::int16_t* input, std::int32_t n, std::int32_t divisor,
                             std::int16_t* outputRows) {
    if (n < 1) return;
    if (divisor == kRhythmDivisor)
        interpolateLanes<kRhythmDivisor>(input, n, divisor, outputRows);
    else if (divisor == kReferenceDivisor)
        interpolateLanes<kReferenceDivisor>(input, n, divisor, outputRows);
    else
        interpolateLanes<0>(input, n, divisor, outputRows);
}

}  // namespace ecgplug
