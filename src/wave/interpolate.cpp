/*
 * Doubles the sample rate of a row: input k gives an early and a late output, each a four-tap sum,
 * divided and cut to 16 bits. Divisors 128 and 64 are powers of two and take the eight-at-a-time
 * form with shifts 7 and 6; other divisors take the scalar loop. In the eight-lane form scalar
 * code finishes both ends and the remainder.
 */
#include "interpolate.h"

#include "interpolate_lanes.h"
#include "platform/lanes.h"

namespace ecgplug {
namespace {

using platform::Lanes16;

inline std::int16_t divided(std::int32_t sum, std::int32_t divisor) {
    // Division rounds toward zero where an arithmetic shift would round down: -65 / 64 gives -1,
    // -65 >> 6 gives -2.
    return static_cast<std::int16_t>(sum / divisor);
}

// Any divisor, one output pair at a time.
void interpolateOneByOne(const std::int16_t* input, std::int16_t* output, std::int32_t n, std::int32_t divisor) {
    auto x = [&](std::int32_t j) -> std::int32_t { return input[j < 0 ? 0 : (j > n - 1 ? n - 1 : j)]; };
    for (std::int32_t k = 0; k < n; ++k) {
        output[2 * k] = divided(earlySum(x(k - 2), x(k - 1), x(k), x(k + 1)), divisor);
        output[2 * k + 1] = divided(lateSum(x(k - 1), x(k), x(k + 1), x(k + 2)), divisor);
    }
}

constexpr int kLanes = 8;

// Stride 1, output apart from the input: eight k at a time in the middle.
template <int shift>
void interpolateContiguously(const std::int16_t* input, std::int16_t* output, std::int32_t n) {
    using namespace platform;
    constexpr std::int32_t kEdge = 2;
    const TapWeights w = tapWeights();
    std::int32_t k = kEdge;
    // The furthest load ends at input k + 9, which this bound keeps within n - 1. With n = 600 the
    // last step starts at k = 586, leaving 594 to 599 for the scalar loop.
    for (; k + kLanes + kEdge <= n; k += kLanes) {
        const std::int16_t* x = input + k;
        const Lanes16 xm2 = loadLanes(x - 2), xm1 = loadLanes(x - 1), x0 = loadLanes(x), xp1 = loadLanes(x + 1),
                      xp2 = loadLanes(x + 2);
        const Lanes16 early = filtered<shift>(tapPairs(xm2, xm1), w.earlyOuter, tapPairs(x0, xp1), w.earlyInner);
        const Lanes16 late = filtered<shift>(tapPairs(xm1, x0), w.lateInner, tapPairs(xp1, xp2), w.lateOuter);
        storeLanes(output + 2 * k, interleaveLow(early, late));
        storeLanes(output + 2 * k + kLanes, interleaveHigh(early, late));
    }
    // The edges, where samples are held, and what is left over.
    auto held = [&](std::int32_t j) -> std::int32_t { return input[j < 0 ? 0 : (j > n - 1 ? n - 1 : j)]; };
    auto single = [&](std::int32_t at) {
        output[2 * at] = divided(earlySum(held(at - 2), held(at - 1), held(at), held(at + 1)), 1 << shift);
        output[2 * at + 1] = divided(lateSum(held(at - 1), held(at), held(at + 1), held(at + 2)), 1 << shift);
    };
    // These calls read the input again after the middle is stored, so the output must not overlap
    // it. Below n = 12 they do all the work.
    for (std::int32_t at = 0; at < kEdge && at < n; ++at) single(at);
    for (std::int32_t at = k < kEdge ? kEdge : k; at < n; ++at) single(at);
}

}  // namespace

void interpolate2xApart(const std::int16_t* input, std::int16_t* output, std::int32_t n, std::int32_t divisor) {
    if (n < 1) return;
    if (divisor == kReferenceDivisor)
        interpolateContiguously<7>(input, output, n);
    else if (divisor == kRhythmDivisor)
        interpolateContiguously<6>(input, output, n);
    else
        interpolateOneByOne(input, output, n, divisor);
}

}  // namespace ecgplug
