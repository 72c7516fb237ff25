// Scratch blocks from the platform layer: zero-filled every time, also when a
// released block comes back, on several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Scratch, EveryBlockHandedOutIsZeroFilled) {
    bool clean = true;
    takeDirtyRelease(30, 0xA7, clean);
    EXPECT_TRUE(clean);
}

TEST(Scratch, ThreadsTakingAndReleasingAtOnce) {
    constexpr int kThreads = 4;
    bool clean[kThreads] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(takeDirtyRelease, 40, static_cast<std::uint8_t>(0x11 * (t + 1)), std::ref(clean[t]));
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(clean[t]) << t;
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
