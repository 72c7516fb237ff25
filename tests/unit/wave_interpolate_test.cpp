// The two-times interpolation filter: the worked examples, truncation and wrap,
// shared rows, and the eight-signals-side-by-side form against the formula.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/plain_core.h"
#include "platform/cpu_paths.h"
#include "wave/interpolate.h"
#include "wave/interpolate_avx512.h"

namespace ecgtest {
namespace {

using Samples = std::vector<std::int16_t>;

// Runs the filter on contiguous samples in separate buffers, both strides 1. The output starts as
// 0x7777, so a position the filter fails to write shows up in the comparison.
Samples interpolated(const Samples& x, std::int32_t divisor) {
    Samples y(2 * x.size(), 0x7777);
    ecgplug::interpolate2x(x.data(), 1, y.data(), 1, static_cast<std::int32_t>(x.size()), divisor);
    return y;
}

// These values fit weights -3, 29, 111, -9 on x[k-2] to x[k+1] for y[2k], and -9, 111, 29, -3 on
// x[k-1] to x[k+2] for y[2k+1], with the end samples repeated outward. Both sets sum to 128, so
// divisor 128 keeps the level and 64 doubles it. For {0, 128}, y[1] is 29 - 3 = 26 because the
// missing x[2] repeats x[1].
TEST(Interpolate2x, WorkedExamples) {
    struct Case { Samples x; std::int32_t divisor; Samples y; };
    const Case cases[] = {
        {{0, 128}, 128, {-9, 26, 102, 137}},
        {{1, 0}, 128, {1, 0, 0, 0}},      // -9 / 128 truncates to 0
        {{-1, 0}, 128, {-1, 0, 0, 0}},    // -137 / 128 truncates to -1
        {{100, 100, 100}, 64, {200, 200, 200, 200, 200, 200}},
        {{0, 64, 128, 192}, 64, {-9, 23, 93, 160, 224, 291, 361, 393}},
        {{0, 0, 0, 640, 0, 0}, 128, {0, 0, 0, -15, -45, 145, 555, 555, 145, -45, -15, 0}},
        {{5}, 128, {5, 5}},               // a single sample is held
        {{32767, 32767}, 64, {-2, -2, -2, -2}},      // 65534 keeps its low 16 bits
        {{-32768, -32768, -32768}, 64, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(interpolated(c.x, c.divisor), c.y) << "n = " << c.x.size();
}

TEST(Interpolate2x, RampLiesAQuarterIntervalEitherSideOfEachSample) {
    Samples ramp(40);
    // Multiples of 128 divide exactly by 128, so no truncation blurs the quarter steps of 32.
    for (std::size_t j = 0; j < ramp.size(); ++j) ramp[j] = static_cast<std::int16_t>(128 * j);
    const Samples y = interpolated(ramp, 128);
    // Stays two samples from either end, where repeated end samples would bend the ramp.
    for (std::size_t k = 2; k + 2 < ramp.size(); ++k) {
        EXPECT_EQ(y[2 * k], 128 * static_cast<int>(k) - 32) << k;
        EXPECT_EQ(y[2 * k + 1], 128 * static_cast<int>(k) + 32) << k;
    }
}

TEST(Interpolate2x, StridedAndInSharedRowsAsWithASeparateCopy) {
    std::mt19937 random(17);
    for (std::int32_t n : {2, 3, 4, 5, 7, 300, 2500}) {
        // 100 is not a power of two, so this case needs a real division where 64 and 128 might
        // pass with a shift.
        for (std::int32_t divisor : {64, 128, 100}) {
            Samples x(static_cast<std::size_t>(n));
            for (std::int16_t& v : x) v = static_cast<std::int16_t>(random());
            const Samples expected = plain::interpolate(x, divisor);
            // Input in rows n to 2n - 1 of 13-cell rows, output in rows 0 to 2n - 1, cell 5.
            std::vector<std::int16_t> rows(static_cast<std::size_t>(13 * 2 * n), 0x1111);
            for (std::int32_t k = 0; k < n; ++k) rows[static_cast<std::size_t>(13 * (n + k) + 5)] = x[static_cast<std::size_t>(k)];
            // Output catches up with the input here. Written front to back with n = 4, the pair
            // for k = 2 lands on rows 4 and 5, which hold x[0] and x[1], yet y[6] still needs
            // x[1]. The filter must therefore keep earlier samples before overwriting them.
            ecgplug::interpolate2x(rows.data() + 13 * n + 5, 13, rows.data() + 5, 13, n, divisor);
            for (std::int32_t r = 0; r < 2 * n; ++r) {
                ASSERT_EQ(rows[static_cast<std::size_t>(13 * r + 5)], expected[static_cast<std::size_t>(r)])
                    << "n " << n << " divisor " << divisor << " row " << r;
                ASSERT_EQ(rows[static_cast<std::size_t>(13 * r + 4)], 0x1111);  // other cells untouched
            }
            EXPECT_EQ(interpolated(x, divisor), expected);
        }
    }
}

TEST(Interpolate2x, ApartEightAtATimeAsOneAtATime) {
    std::mt19937 random(19);
    // Eight neighbouring centres with two samples on either side span 12 inputs, so lengths 9 to
    // 12 lie around the first full group; 17, 19 and 301 leave remainders.
    for (std::int32_t n : {1, 2, 3, 9, 10, 11, 12, 17, 19, 300, 301}) {
        for (std::int32_t divisor : {64, 128, 100}) {
            Samples x(static_cast<std::size_t>(n));
            for (std::int16_t& v : x) v = static_cast<std::int16_t>(random());
            Samples y(2 * x.size(), 0x7777);
            ecgplug::interpolate2xApart(x.data(), y.data(), n, divisor);
            EXPECT_EQ(y, plain::interpolate(x, divisor)) << "n " << n << " divisor " << divisor;
        }
    }
}

// The reference beats' form with 512-bit operations: every length up to its
// most, 16-bit extremes, and nothing written past the 2n outputs.
TEST(Interpolate2x, ReferenceWithAvx512AsOneAtATime) {
    if (!ecgplug::platform::cpuHasAvx512()) GTEST_SKIP() << "no AVX-512: the path is not run on this processor";
    std::mt19937 random(20);
    // Lengths go up one by one to 40, then by 37 (77, 114 and so on) while the limit allows. That
    // stride can step over the limit itself, which is why it gets its own check after the loop.
    for (std::int32_t n = 1; n <= ecgplug::kMostInputsAvx512; n += n < 40 ? 1 : 37) {
        for (int form = 0; form < 3; ++form) {
            Samples x(static_cast<std::size_t>(n));
            // Constant extremes come back unchanged with divisor 128, but the weighted sums reach
            // 128 * 32767 = 4194176, far beyond 16 bits.
            for (std::int16_t& v : x)
                v = form == 0 ? static_cast<std::int16_t>(random()) : (form == 1 ? std::int16_t{-32768} : std::int16_t{32767});
            // The 40 extra samples are guards; the expected vector is extended with the same
            // filler, so one comparison covers results and overrun.
            Samples y(2 * x.size() + 40, 0x7777);
            ecgplug::interpolateReferenceAvx512(x.data(), y.data(), n);
            Samples expected = plain::interpolate(x, 128);
            expected.resize(y.size(), 0x7777);
            ASSERT_EQ(y, expected) << "n " << n << " form " << form;
        }
    }
    // The last sample of the most inputs.
    Samples x(static_cast<std::size_t>(ecgplug::kMostInputsAvx512), 0);
    // A lone value at the end reaches just the last outputs: the final four are -70, 203, 796 and
    // 1070, the 1000-fold of -9, 26, 102 and 137 over 128, truncated.
    x.back() = 1000;
    Samples y(2 * x.size(), 0x7777);
    ecgplug::interpolateReferenceAvx512(x.data(), y.data(), ecgplug::kMostInputsAvx512);
    EXPECT_EQ(y, plain::interpolate(x, 128));
}

TEST(Interpolate2x, SideBySideEqualsEachSignalAloneAndClearsTheOtherCells) {
    std::mt19937 random(23);
    for (std::int32_t n : {1, 2, 3, 4, 9, 2500}) {
        for (std::int32_t divisor : {64, 128}) {
            // The input lies in the last quarter of the output rows, as in the core.
            std::vector<std::int16_t> rows(static_cast<std::size_t>(32 * n), 0x2222);
            std::int16_t* input = rows.data() + 24 * n;
            // The signals are kept apart from the shared rows because the call overwrites its own
            // input.
            std::vector<Samples> signals(8, Samples(static_cast<std::size_t>(n)));
            for (std::int32_t k = 0; k < n; ++k)
                for (int i = 0; i < 8; ++i) {
                    const auto v = static_cast<std::int16_t>(random());
                    signals[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = v;
                    input[8 * k + i] = v;
                }
            // For n = 4 the last output pair fills cells 96 to 127, exactly where the four input
            // rows lie, so input still needed has to be read before that write.
            ecgplug::interpolate2xSideBySide(input, n, divisor, rows.data());
            for (int i = 0; i < 8; ++i) {
                const Samples expected = plain::interpolate(signals[static_cast<std::size_t>(i)], divisor);
                for (std::int32_t r = 0; r < 2 * n; ++r)
                    ASSERT_EQ(rows[static_cast<std::size_t>(16 * r + 4 + i)], expected[static_cast<std::size_t>(r)])
                        << "n " << n << " signal " << i << " row " << r;
            }
            // These cells began as 0x2222 or as input, so zero proves they were cleared and not
            // merely skipped.
            for (std::int32_t r = 0; r < 2 * n; ++r)
                for (int c : {0, 1, 2, 3, 12, 13, 14, 15}) ASSERT_EQ(rows[static_cast<std::size_t>(16 * r + c)], 0);
        }
    }
}

TEST(Interpolate2x, ConstantHalfRateRhythmDoublesWithDivisor64) {
    std::vector<std::int16_t> rows(32 * 2500, 0);
    // Fills just the input quarter with 3. The expected 6 is 3 * 128 / 64, and it holds in the
    // first and last rows too because repeating an end sample keeps a constant signal constant.
    for (int c = 0; c < 8 * 2500; ++c) rows[static_cast<std::size_t>(24 * 2500 + c)] = 3;
    ecgplug::interpolate2xSideBySide(rows.data() + 24 * 2500, 2500, ecgplug::kRhythmDivisor, rows.data());
    for (int r = 0; r < 5000; ++r)
        for (int i = 0; i < 8; ++i) ASSERT_EQ(rows[static_cast<std::size_t>(16 * r + 4 + i)], 6) << r;
}

}  // namespace
}  // namespace ecgtest
