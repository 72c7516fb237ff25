// Scratch blocks from the platform layer: zero-filled every time, also when a
// released block comes back, on several threads at once. The kept blocks of
// Windows are started and ended here as the DLL's load and unload entry does
// (a test program has no such entry); on Linux these calls do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace ecgtest {
namespace {

namespace platform = ecgplug::platform;

bool allZero(const platform::ScratchBlock& block, std::size_t size) {
    return std::all_of(block.bytes, block.bytes + size, [](std::uint8_t b) { return b == 0; });
}

// Takes blocks of a decode's sizes (and a few odd ones), checks, dirties and
// releases them, round after round, so that released blocks are handed out again.
void takeDirtyRelease(int rounds, std::uint8_t dirt, bool& clean) {
    const std::size_t sizes[] = {1028, 3000, 24000, 10000, 2, 0, 14402, 384000, 14402, 999, 700000};
    for (int round = 0; round < rounds; ++round) {
        std::vector<platform::ScratchBlock> blocks;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            // Sizes shift from round to round, so kept blocks serve other sizes.
            const std::size_t size = sizes[(i + static_cast<std::size_t>(round)) % std::size(sizes)];
            platform::ScratchBlock block = platform::takeScratch(size);
            if (block.bytes == nullptr || !allZero(block, size)) clean = false;
            if (block.bytes != nullptr) std::fill(block.bytes, block.bytes + std::max<std::size_t>(size, 1), dirt);
            blocks.push_back(block);
        }
        for (platform::ScratchBlock& block : blocks) {
            platform::releaseScratch(block);
            if (block.bytes != nullptr || block.handle != nullptr) clean = false;
        }
    }
}

// Blocks kept while a test runs, freed after it.
struct KeptScratch {
    KeptScratch() { platform::startScratchCache(); }
    ~KeptScratch() {
        platform::releaseThreadScratch();
        platform::stopScratchCache(false);
    }
};

TEST(Scratch, EveryBlockHandedOutIsZeroFilled) {
    KeptScratch kept;
    bool clean = true;
    takeDirtyRelease(30, 0xA7, clean);
    EXPECT_TRUE(clean);
}

// A block as large as the encoder's working one (which Linux is asked to map in
// large pages) is zero-filled over every byte, also once one was dirtied and released.
TEST(Scratch, LargeBlocksAreZeroFilledWhole) {
    constexpr std::size_t kSize = 17u * 1024 * 1024 + 123;
    for (int round = 0; round < 2; ++round) {
        platform::ScratchBlock block = platform::takeScratch(kSize);
        ASSERT_NE(block.bytes, nullptr) << round;
        EXPECT_TRUE(allZero(block, kSize)) << round;
        std::fill(block.bytes, block.bytes + kSize, std::uint8_t{0x3C});
        platform::releaseScratch(block);
    }
}

// A block that may come unset is still a block of the size asked for.
TEST(Scratch, UnsetBlocksHoldTheirSize) {
    KeptScratch kept;
    for (int round = 0; round < 3; ++round) {
        for (const std::size_t size : {std::size_t{60000}, std::size_t{1}, std::size_t{0}, std::size_t{14402}}) {
            platform::ScratchBlock block = platform::takeScratch(size, platform::ScratchFill::unset);
            ASSERT_NE(block.bytes, nullptr) << size;
            std::fill(block.bytes, block.bytes + std::max<std::size_t>(size, 1), std::uint8_t{0x5C});
            platform::releaseScratch(block);
        }
        platform::ScratchBlock zeroed = platform::takeScratch(60000);
        ASSERT_NE(zeroed.bytes, nullptr);
        EXPECT_TRUE(allZero(zeroed, 60000)) << "round " << round;
        platform::releaseScratch(zeroed);
    }
}

TEST(Scratch, ThreadsTakingAndReleasingAtOnce) {
    KeptScratch kept;
    constexpr int kThreads = 4;
    bool clean[kThreads] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&clean, t] {
            takeDirtyRelease(40, static_cast<std::uint8_t>(0x11 * (t + 1)), clean[t]);
            platform::releaseThreadScratch();  // as when a thread ends
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(clean[t]) << t;
}

// A thread's first decode, and one after a pause, read the code tables through
// first; one that closely follows another does not.
TEST(Scratch, FirstDecodeInAWhileOnAThreadsFirstDecodeAndAfterAPause) {
    KeptScratch kept;
    bool onNewThread = false;
    std::thread([&onNewThread] {
        onNewThread = platform::firstDecodeInAWhile();
        platform::releaseThreadScratch();
    }).join();
    EXPECT_TRUE(onNewThread);

    const auto pause = std::chrono::microseconds(platform::kQuietGapMicroseconds) * 3;
    std::this_thread::sleep_for(pause);
    EXPECT_TRUE(platform::firstDecodeInAWhile());
    // Right after one: not a first. A busy machine may stop this thread for
    // longer than the gap between two calls now and then, so a few tries.
    bool followedClosely = false;
    for (int attempt = 0; attempt < 20 && !followedClosely; ++attempt) {
        platform::firstDecodeInAWhile();
        followedClosely = !platform::firstDecodeInAWhile();
    }
    EXPECT_TRUE(followedClosely);
    std::this_thread::sleep_for(pause);
    EXPECT_TRUE(platform::firstDecodeInAWhile());
}

TEST(Scratch, ABlockReleasedTwiceOrNeverHadIsIgnored) {
    platform::ScratchBlock none;
    platform::releaseScratch(none);
    platform::ScratchBlock block = platform::takeScratch(64);
    ASSERT_NE(block.bytes, nullptr);
    platform::releaseScratch(block);
    platform::releaseScratch(block);  // the first release emptied it
    EXPECT_EQ(block.handle, nullptr);
}

}  // namespace
}  // namespace ecgtest
