// Reference beats: second differences integrated block by block, the stream's
// end, and the up-sampling with and without its scratch area.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/fault_hooks.h"
#include "support/core_fixture.h"
#include "support/plain_core.h"
#include "support/random_input.h"
#include "wave/decode_stages.h"
#include "wave/reference_beats.h"

namespace ecgtest {
namespace {

using Values = std::vector<std::int32_t>;

// The half-rate samples 0 to 2399 that the reference decoding leaves for
// `stream`, after checking the lane copy behind them and that nothing from
// sample 4800 on changed.
std::vector<std::int16_t> decodedBeats(const std::vector<std::uint8_t>& stream, std::int16_t fill = 0) {
    CoreInput input;
    input.referenceStream = stream;
    CoreRun run(input);
    // Every sample is preset, so those a short stream does not reach hold a known value, which the
    // integration then takes as a second difference.
    std::fill(run.reference->samples, run.reference->samples + 7200, fill);
    ecgplug::StreamDecoder decoder = stageDecoder(run);
    decodeReferenceStreamAlone(decoder);
    const std::int16_t* s = run.reference->samples;
    // The first 2400 samples lie block after block, 300 each, while the copy behind them
    // interleaves the eight blocks: block 2, sample 5 is at 605 and again at 2400 + 40 + 2 = 2442.
    // EXPECT is used because ASSERT compiles only in functions returning void.
    for (int t = 0; t < 300; ++t)
        for (int k = 0; k < 8; ++k) EXPECT_EQ(s[2400 + 8 * t + k], s[300 * k + t]) << "lane copy " << t << ", " << k;
    EXPECT_TRUE(std::all_of(s + 4800, s + 7200, [&](std::int16_t v) { return v == fill; }));
    return {s, s + 2400};
}

Values zeros(std::size_t count) { return Values(count, 0); }

Values concat(Values a, const Values& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ReferenceBeats, AnEmptyStreamLeavesZeros) {
    const std::vector<std::int16_t> beats = decodedBeats(emptyStream());
    EXPECT_TRUE(std::all_of(beats.begin(), beats.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(ReferenceBeats, AZeroSecondDifferenceContinuesTheLine) {
    // Block 2 starts with 1 and 2 (scaled: 4 and 8), then zeros.
    const std::vector<std::int16_t> beats = decodedBeats(encodeStream(concat(zeros(600), concat({1, 2}, zeros(1798))), 7));
    // The first two values of a block are samples, not differences. From there 2 x 8 - 4 = 12 and
    // 2 x 12 - 8 = 16, so the line climbs by 4 a sample up to 1200.
    for (int t = 0; t < 300; ++t) ASSERT_EQ(beats[static_cast<std::size_t>(600 + t)], 4 * (t + 1)) << t;
    EXPECT_TRUE(std::all_of(beats.begin(), beats.begin() + 600, [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(beats.begin() + 900, beats.begin() + 2400, [](std::int16_t s) { return s == 0; }));
}

TEST(ReferenceBeats, IntegrationStartsAfreshInEveryBlock) {
    // Block 0 climbs steeply; block 1 starts at 0 with no slope and stays 0.
    const Values block0 = concat({100, 50}, Values(298, 3));
    // Before wrapping, block 0 is 400 - 200 t + 6 t (t - 1): 12 at t = 2, -164 at t = 3, and 33136
    // at t = 93, the first to leave the 16-bit range, which wraps to -32400. The last sample,
    // 475212, wraps to 16460.
    const std::vector<std::int16_t> beats = decodedBeats(encodeStream(concat(block0, zeros(300)), 7));
    EXPECT_NE(beats[299], 0);
    EXPECT_TRUE(std::all_of(beats.begin() + 300, beats.begin() + 600, [](std::int16_t s) { return s == 0; }));
    // s[t] = 4 d[t] + 2 s[t-1] - s[t-2], in 16-bit wrap-around.
    std::int16_t s0 = 400, s1 = 200;
    for (int t = 2; t < 300; ++t) {
        // The sum is formed in int and the cast keeps its low 16 bits, so the wrapped value feeds
        // the next step.
        const auto s2 = static_cast<std::int16_t>(12 + 2 * s1 - s0);
        ASSERT_EQ(beats[static_cast<std::size_t>(t)], s2) << t;
        s0 = s1;
        s1 = s2;
    }
}

TEST(ReferenceBeats, AStreamThatEndsInsideBlockThreeContinuesItsLine) {
    // Blocks 0 to 2 zero, block 3 begins 2, 5 and a second difference of 1; then
    // the stream ends (its padding bits decode as zeros until it is exhausted).
    const std::vector<std::uint8_t> stream = encodeStream(concat(zeros(900), {2, 5, 1}), 7);
    // The buffer is zeroed beforehand, so the rest of block 3 integrates second differences of 0
    // and the slope holds to the end: 20 + 16 x 298 = 4788 at t = 299.
    const std::vector<std::int16_t> beats = decodedBeats(stream);
    // 8, 20, then the slope 12 + 4 = 16 held: 36, 52, ...
    EXPECT_EQ(beats[900], 8);
    EXPECT_EQ(beats[901], 20);
    for (int t = 2; t < 300; ++t) ASSERT_EQ(beats[static_cast<std::size_t>(900 + t)], 20 + 16 * (t - 1)) << t;
    EXPECT_TRUE(std::all_of(beats.begin() + 1200, beats.end(), [](std::int16_t s) { return s == 0; }));
    // Samples the stream does not reach keep what they held (here 1 in every
    // sample, which the integration of block 3 then takes as second differences).
    const std::vector<std::int16_t> prefilled = decodedBeats(stream, 1);
    // The plain decoder must start from the same fill of 1, since samples the stream does not
    // reach count in the result; only the 2400 half-rate samples are compared.
    const std::vector<std::int16_t> expected = [&] {
        std::vector<std::int16_t> s(7200, 1);
        plain::decodeReferenceStream(stream.data(), s.data());
        s.resize(2400);
        return s;
    }();
    EXPECT_EQ(prefilled, expected);
}

TEST(ReferenceBeats, TakesAtMost2400Values) {
    Values values(2400, 0);
    values[2399] = 5;
    values[2398] = -3;
    const std::vector<std::int16_t> exact = decodedBeats(encodeStream(values, 7));
    // Now 2900 values are coded. The 500 extra ones must leave the beats unchanged and, through
    // the checks in decodedBeats, the samples from 4800 on.
    values.insert(values.end(), 500, 99);
    EXPECT_EQ(decodedBeats(encodeStream(values, 7)), exact);
    EXPECT_EQ(exact[2399], -4);  // 4 x 5 + 2 x (4 x -3)
}

TEST(ReferenceBeats, AgreesWithThePlainDecoderOnRandomStreams) {
    std::mt19937 random(31);
    for (int round = 0; round < 200; ++round) {
        const std::vector<std::uint8_t> stream = randomStream(random, static_cast<std::size_t>(random() % 2600), 7);
        // Zeros match the default fill of decodedBeats; the two must agree because a short stream
        // leaves the rest as it was.
        std::vector<std::int16_t> expected(7200, 0);
        plain::decodeReferenceStream(stream.data(), expected.data());
        expected.resize(2400);
        ASSERT_EQ(decodedBeats(stream), expected) << "round " << round;
    }
}

TEST(ReferenceBeats, UpsamplingFillsEightFullRateBlocks) {
    for (const ecgplug::platform::LanesPath path : lanesPaths()) {
        SCOPED_TRACE(nameOf(path));
        std::mt19937 random(41);
        auto reference = std::make_unique<ecgplug::ReferenceBuffer>();
        std::fill(reference->samples, reference->samples + 7200, std::int16_t{0});
        for (int s = 0; s < 2400; ++s) reference->samples[s] = static_cast<std::int16_t>(random());
        reference->samples[0] = -4;  // block 0's first output: (137 x -4 - 9 x 8) / 128 = -4 (truncated)
        reference->samples[1] = 8;
        // Copied before the call because the up-sampling works in place: the output of block 0
        // covers samples 0 to 599, where half-rate blocks 0 and 1 were.
        const std::vector<std::int16_t> halfRate(reference->samples, reference->samples + 2400);
        // Two bytes for each of the 2400 samples plus 2; for the 4800 samples afterwards the same
        // rule gives 9602.
        reference->byteCount = 4802;
        ecgplug::decodeStagesFor(path).upsampleReference(*reference);
        EXPECT_EQ(reference->byteCount, 9602);
        // The exact quotient is -620 / 128 = -4.84, so rounding down instead of truncating would
        // give -5.
        EXPECT_EQ(reference->samples[0], -4);
        for (int k = 0; k < 8; ++k) {
            // Each block is interpolated by itself, so samples on either side of a block boundary
            // do not mix.
            const std::vector<std::int16_t> block(halfRate.begin() + 300 * k, halfRate.begin() + 300 * (k + 1));
            const std::vector<std::int16_t> expected = plain::interpolate(block, 128);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), reference->samples + 600 * k)) << "block " << k;
        }
        EXPECT_TRUE(std::all_of(reference->samples + 4800, reference->samples + 7200, [](std::int16_t s) { return s == 0; }));
    }
}

TEST(ReferenceBeats, UpsamplingClipsAByteCountBeyondTheBuffer) {
    for (const ecgplug::platform::LanesPath path : lanesPaths()) {
        SCOPED_TRACE(nameOf(path));
        auto reference = std::make_unique<ecgplug::ReferenceBuffer>();
        std::fill(reference->samples, reference->samples + 7200, std::int16_t{4});
        // Read as two bytes a sample plus 2, this count would mean more than 32000 samples,
        // against the 7200 filled here. The constant 4 survives the filter: (137 x 4 - 9 x 4) /
        // 128 = 4.
        reference->byteCount = 0xFFFF;
        ecgplug::decodeStagesFor(path).upsampleReference(*reference);  // twelve blocks fit; each full-rate block is 4
        EXPECT_TRUE(std::all_of(reference->samples, reference->samples + 7200, [](std::int16_t s) { return s == 4; }));
        EXPECT_EQ(reference->byteCount, 2 * 14400 + 2);
    }
}

TEST(ReferenceBeats, WithoutScratchAreaShowsTheMessageAndLeavesTheHalfRateBeats) {
    for (const ecgplug::platform::LanesPath path : lanesPaths()) {
        SCOPED_TRACE(nameOf(path));
        auto reference = std::make_unique<ecgplug::ReferenceBuffer>();
        std::fill(reference->samples, reference->samples + 7200, std::int16_t{0});
        for (int s = 0; s < 2400; ++s) reference->samples[s] = static_cast<std::int16_t>(s);
        reference->byteCount = 4802;
        ecgplug::faults::FaultCounters& counters = ecgplug::faults::counters();
        counters = {};
        counters.failAllocation = 1;
        ecgplug::decodeStagesFor(path).upsampleReference(*reference);
        EXPECT_EQ(counters.messageBoxes, 1);
        EXPECT_EQ(counters.blocksOpen, 0);
        // Reset ahead of the ASSERT below, which leaves the test at its first mismatch and would
        // skip a reset placed after it.
        counters = {};
        EXPECT_EQ(reference->byteCount, 4802);
        for (int s = 0; s < 2400; ++s) ASSERT_EQ(reference->samples[s], s);
        EXPECT_TRUE(std::all_of(reference->samples + 2400, reference->samples + 7200, [](std::int16_t s) { return s == 0; }));
    }
}

}  // namespace
}  // namespace ecgtest
