// The decoding core as a whole (the decode item 3836 runs, its stored leads put
// back as they were before centring): empty streams, and agreement with the
// plain step-by-step core on random streams and beat tables, on one thread and
// on several at once, and with no memory for the reference up-sampling; and the
// plain core's own room test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "platform/fault_hooks.h"
#include "support/core_fixture.h"
#include "support/plain_core.h"
#include "support/random_input.h"

namespace ecgtest {
namespace {

TEST(DecodeWaveStreams, ThePlainCoreNeedsRoomForTwiceTheHalfRateRows) {
    std::mt19937 random(3);
    const CoreInput input = randomCoreInput(random, 2500, false);
    CoreRun tooSmall(input, 4999);
    std::fill(tooSmall.rows.begin(), tooSmall.rows.end(), std::int16_t{0x5A5A});
    tooSmall.reference->byteCount = 77;
    tooSmall.reference->samples[0] = 9;
    EXPECT_EQ(tooSmall.decodePlain(), -1);
    EXPECT_EQ(tooSmall.rhythm.rowCount, 4999);
    EXPECT_TRUE(std::all_of(tooSmall.rows.begin(), tooSmall.rows.end(), [](std::int16_t c) { return c == 0x5A5A; }));
    EXPECT_EQ(tooSmall.reference->byteCount, 77);
    EXPECT_EQ(tooSmall.reference->samples[0], 9);
    EXPECT_TRUE(std::all_of(tooSmall.reference->samples + 1, tooSmall.reference->samples + 7200,
                            [](std::int16_t s) { return s == 0; }));

    CoreRun justEnough(input, 5000);
    EXPECT_EQ(justEnough.decodePlain(), 0);
    EXPECT_EQ(justEnough.rhythm.rowCount, 5000);
}

TEST(DecodeWaveStreams, EmptyStreamsGiveSilence) {
    CoreRun run(CoreInput{});
    std::fill(run.rows.begin(), run.rows.end(), std::int16_t{-3});  // every cell written must become 0
    ASSERT_EQ(run.decode(), 0);
    EXPECT_EQ(run.rhythm.rowCount, 5000);
    EXPECT_EQ(run.reference->byteCount, 14402);
    for (std::int32_t r = 0; r < 5000; ++r)
        for (int c = 1; c < 16; ++c) ASSERT_EQ(run.cell(r, c), 0) << "row " << r << " cell " << c;
    EXPECT_TRUE(std::all_of(run.reference->samples, run.reference->samples + 7200, [](std::int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::all_of(run.rows.begin() + 16 * 5000, run.rows.end(), [](std::int16_t c) { return c == -3; }));
    // All twelve leads as the WaveBlock gets them, from working cells full of old data.
    EXPECT_TRUE(std::all_of(run.leads.begin(), run.leads.end(), [](std::int16_t s) { return s == 0; }));
    for (int k = 0; k < 12; ++k) EXPECT_EQ(run.means.lead[k], 0) << "lead " << k;
}

TEST(DecodeWaveStreams, ACodedLevelComesOutAtTwiceItsScale) {
    CoreInput input;
    input.leadStreams[3] = encodeStream({1}, 4);  // level 4 from the first value on
    input.beats = {beat(800, 1)};                 // a skipped beat changes nothing
    CoreRun run(input);
    ASSERT_EQ(run.decode(), 0);
    for (std::int32_t r = 0; r < 5000; ++r) {
        ASSERT_EQ(run.lead(r, 3), 8) << "row " << r;
        ASSERT_EQ(run.lead(r, 2), 0) << "row " << r;
    }
    // Centred, the level is all the mean.
    EXPECT_EQ(run.means.lead[3], 8);
    EXPECT_EQ(run.means.lead[2], 0);
    EXPECT_TRUE(std::all_of(run.leads.begin() + 3 * 5000, run.leads.begin() + 4 * 5000, [](std::int16_t s) { return s == 0; }));
}

// Every path the processor runs gives the same output as the plain core.
TEST(DecodeWaveStreams, EveryPathAgreesWithThePlainCore) {
    std::mt19937 random(2027);
    for (int round = 0; round < 6; ++round) {
        const CoreInput input = randomCoreInput(random, 2500, round % 3 == 2);
        CoreRun plain(input);
        ASSERT_EQ(plain.decodePlain(), 0);
        for (const ecgplug::platform::LanesPath path : lanesPaths()) {
            CoreRun run(input);
            ASSERT_EQ(run.decode(path), 0);
            EXPECT_TRUE(sameResult(run, plain)) << "round " << round << " (" << nameOf(path) << ")";
        }
    }
}

// Cells 1 to 15 of every output row, every reference sample, the counts and the
// storage behind the output rows agree with the plain core.
void expectSameAsPlain(const CoreInput& input, const std::string& name) {
    // Each core gets a run of its own, so neither sees the other's output. A failed ASSERT leaves
    // only this helper, not the calling test, so the remaining rounds still run; the name tells
    // which one failed.
    CoreRun fast(input);
    CoreRun plain(input);
    ASSERT_EQ(fast.decode(), 0) << name;
    ASSERT_EQ(plain.decodePlain(), 0) << name;
    EXPECT_TRUE(sameResult(fast, plain)) << name;
}

TEST(DecodeWaveStreams, AgreesWithThePlainCoreOnRandomInputs) {
    // The fixed seed makes the rounds repeat from run to run, so a failing round can be reproduced
    // by its number.
    std::mt19937 random(2024);
    for (int round = 0; round < 60; ++round)
        expectSameAsPlain(randomCoreInput(random, 2500, round % 3 == 2), "round " + std::to_string(round));
}

TEST(DecodeWaveStreams, AgreesWithThePlainCoreForFewRows) {
    std::mt19937 random(99);
    // Counts around the smallest sizes, with odd ones among them, reach the edges that 2500 rows
    // do not; 0 must succeed too. Twelve rounds for each of the eleven counts make 132
    // comparisons.
    for (int rows : {0, 1, 2, 3, 4, 5, 10, 11, 64, 301, 1001}) {
        const auto halfRateRows = static_cast<std::uint16_t>(rows);
        for (int round = 0; round < 12; ++round)
            expectSameAsPlain(randomCoreInput(random, halfRateRows, round % 2 == 1),
                              "rows " + std::to_string(halfRateRows) + " round " + std::to_string(round));
    }
}

TEST(DecodeWaveStreams, DecodesOnSeveralThreadsAtOnce) {
    std::mt19937 random(5);
    std::vector<CoreInput> inputs;
    for (int i = 0; i < 3; ++i) inputs.push_back(randomCoreInput(random, 2500, false));
    std::vector<std::unique_ptr<CoreRun>> expected;
    // The expected results are decoded one after another before any thread starts, so they cannot
    // be affected by concurrent decodes.
    for (const CoreInput& input : inputs) {
        expected.push_back(std::make_unique<CoreRun>(input));
        ASSERT_EQ(expected.back()->decode(), 0);
    }

    constexpr int kThreads = 6;
    constexpr int kRepeats = 8;
    std::vector<std::unique_ptr<CoreRun>> runs;
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kRepeats; ++k) runs.push_back(std::make_unique<CoreRun>(inputs[static_cast<std::size_t>((t + k) % 3)]));
    // Starting at 1 makes a decode that never stored its result fail the check for 0. The vector
    // has its final size before the threads start, and each thread writes only its own slots, so
    // no lock is needed.
    std::vector<std::int32_t> results(runs.size(), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the thread may still be
        // starting; the vectors are shared by reference and outlive the join.
        threads.emplace_back([&, t] {
            for (int k = 0; k < kRepeats; ++k) {
                const auto at = static_cast<std::size_t>(t * kRepeats + k);
                results[at] = runs[at]->decode();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kRepeats; ++k) {
            const auto at = static_cast<std::size_t>(t * kRepeats + k);
            EXPECT_EQ(results[at], 0);
            EXPECT_TRUE(sameResult(*runs[at], *expected[static_cast<std::size_t>((t + k) % 3)]))
                << "thread " << t << " decode " << k;
        }
    }
}

TEST(DecodeWaveStreams, WithoutScratchMemoryLeavesHalfRateBeatsAndSucceeds) {
    std::mt19937 random(8);
    const CoreInput input = randomCoreInput(random, 2500, false);
    CoreRun full(input);
    ASSERT_EQ(full.decodePlain(), 0);

    CoreRun starved(input);
    ecgplug::faults::FaultCounters& counters = ecgplug::faults::counters();
    // The counters are shared state that outlives a test, so they are cleared before the fault is
    // armed. They must be cleared again afterwards, or the armed failure and the old counts would
    // carry over into the later decode with memory.
    counters = {};
    counters.failAllocation = 1;
    // A failed allocation is not a failed decode: the result is still 0, and one message box is
    // the only sign besides the samples themselves.
    EXPECT_EQ(starved.decode(), 0);
    EXPECT_EQ(counters.allocations, 1);
    EXPECT_EQ(counters.messageBoxes, 1);
    EXPECT_EQ(counters.blocksOpen, 0);
    counters = {};

    // The rhythm is complete; the beats stay as eight half-rate blocks.
    for (std::int32_t r = 0; r < 5000; ++r)
        for (int c = 1; c < 16; ++c) ASSERT_EQ(starved.cell(r, c), full.cell(r, c)) << "row " << r;
    // The expected beats come straight from the plain reference decoder, without up-sampling:
    // eight blocks of 300 samples, 2400 in all, where the full result has 7200. The rest of the
    // array must stay zero.
    CoreRun halfRate(input);
    plain::decodeReferenceStream(input.referenceStream.data(), halfRate.reference->samples);
    EXPECT_TRUE(std::equal(starved.reference->samples, starved.reference->samples + 2400, halfRate.reference->samples));
    EXPECT_TRUE(std::all_of(starved.reference->samples + 2400, starved.reference->samples + 7200,
                            [](std::int16_t s) { return s == 0; }));
    // Byte count and row count are the same as after a full decode, so a caller cannot tell the
    // half-rate result from them.
    EXPECT_EQ(starved.reference->byteCount, 14402);
    EXPECT_EQ(starved.rhythm.rowCount, 5000);

    // With memory, one block is taken and given back.
    CoreRun fed(input);
    // Counting starts from zero here thanks to the reset above. One allocation with no block left
    // open shows that the scratch memory is released before the decode returns.
    EXPECT_EQ(fed.decode(), 0);
    EXPECT_EQ(counters.allocations, 1);
    EXPECT_EQ(counters.blocksOpen, 0);
    EXPECT_EQ(counters.messageBoxes, 0);
    EXPECT_TRUE(sameResult(fed, full));
}

}  // namespace
}  // namespace ecgtest
