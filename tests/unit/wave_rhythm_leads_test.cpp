// Rhythm leads: quarter-rate first differences integrated and interpolated
// linearly to half rate, all eight streams at once, each into its own lane, on
// every instruction path the processor runs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/core_fixture.h"
#include "support/plain_core.h"
#include "support/random_input.h"
#include "wave/decode_stages.h"

namespace ecgtest {
namespace {

// Half-rate samples of lead `lead` after the stream decoding of `path`.
std::vector<std::int16_t> halfRateLead(CoreRun& run, int lead, ecgplug::platform::LanesPath path) {
    ecgplug::StreamDecoder decoder = stageDecoder(run);
    ecgplug::decodeStagesFor(path).decodeStreams(decoder);
    std::vector<std::int16_t> samples;
    for (std::int32_t r = 0; r < decoder.rowCount; ++r) samples.push_back(decoder.laneRows[8 * r + lead]);
    return samples;
}

// The same on every path the processor runs, which must agree.
std::vector<std::int16_t> halfRateLead(const CoreInput& input, int lead) {
    std::vector<std::int16_t> first;
    for (const ecgplug::platform::LanesPath path : lanesPaths()) {
        CoreRun run(input);
        std::vector<std::int16_t> samples = halfRateLead(run, lead, path);
        if (path == ecgplug::platform::LanesPath::base)
            first = samples;
        else
            EXPECT_EQ(samples, first) << nameOf(path) << " lead " << lead;
    }
    return first;
}

TEST(RhythmLeads, WorkedExamples) {
    struct Case { std::vector<std::uint8_t> stream; std::uint16_t rows; std::vector<std::int16_t> samples; };
    const Case cases[] = {
        // Values 0 and 4 after integration.
        {encodeStream({0, 1}, 4), 4, {0, 1, 3, 4}},
        // +1 four times, then a 0 from the last byte's remaining bits.
        {{0x00, 0x04, 0x92, 0x40, 0, 0, 0, 0}, 10, {4, 5, 7, 9, 11, 13, 15, 16, 16, 16}},
        // Exhausted after three +1: the level holds at 12.
        {encodeStream({1, 1, 1}, 4), 12, {4, 5, 7, 9, 11, 12, 12, 12, 12, 12, 12, 12}},
        // An empty stream: 0 throughout.
        {emptyStream(), 6, {0, 0, 0, 0, 0, 0}},
        // Negative values round down: (3 x -4 + 0) >> 2 = -3, (-4 + 0) >> 2 = -1.
        {encodeStream({0, -1}, 4), 4, {0, -1, -3, -4}},
        // Odd row counts hold the last value over the last two rows.
        {encodeStream({2, 1}, 4), 5, {8, 9, 11, 12, 12}},
        {encodeStream({2}, 4), 1, {0}},
    };
    for (const Case& c : cases) {
        for (int lead : {0, 5, 7}) {
            CoreInput input;
            input.halfRateRows = c.rows;
            input.leadStreams[static_cast<std::size_t>(lead)] = c.stream;
            EXPECT_EQ(halfRateLead(input, lead), c.samples) << "rows " << c.rows << " lead " << lead;
        }
    }
}

TEST(RhythmLeads, TakesAtMostHalfTheRowCountOfValues) {
    std::vector<std::int32_t> values(1250, 1);
    CoreInput input;
    input.leadStreams[2] = encodeStream(values, 4);
    const std::vector<std::int16_t> expected = halfRateLead(input, 2);
    values.insert(values.end(), 100, 77);
    input.leadStreams[2] = encodeStream(values, 4);
    EXPECT_EQ(halfRateLead(input, 2), expected);
    EXPECT_EQ(expected[2499], 4 * 1250);
    EXPECT_EQ(expected[2498], 4 * 1250 - 1);
}

TEST(RhythmLeads, EachLaneAgreesWithThePlainOneLeadDecoder) {
    std::mt19937 random(51);
    for (int rows : {2, 3, 4, 10, 11, 2500}) {
        for (int round = 0; round < 10; ++round) {
            const CoreInput input = randomCoreInput(random, static_cast<std::uint16_t>(rows), false);
            std::vector<std::int16_t> working(static_cast<std::size_t>(13 * rows), 0);
            for (int lead = 0; lead < 8; ++lead) {
                const std::vector<std::int16_t> samples = halfRateLead(input, lead);
                plain::decodeLeadStream(input.leadStreams[static_cast<std::size_t>(lead)].data(), working.data(), lead, rows);
                for (int r = 0; r < rows; ++r)
                    ASSERT_EQ(samples[static_cast<std::size_t>(r)], working[static_cast<std::size_t>(13 * r + 1 + lead)])
                        << "rows " << rows << " round " << round << " lead " << lead << " row " << r;
            }
        }
    }
}

}  // namespace
}  // namespace ecgtest
