// Item 3836 against a model: the plain step-by-step core, the limb leads and
// the centring written out here, and the WaveBlock laid out by hand. Random
// streams and beat tables, records of both layouts, through the exports.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/core_fixture.h"
#include "support/host_record.h"
#include "support/library.h"
#include "support/random_input.h"
#include "support/section_builder.h"

namespace ecgtest {
namespace {

// Computes the expected WaveBlock independently and compares it with the one the library's export
// fills. A random CoreInput takes two paths: sectionOf packs it into a record for the library,
// while expectedBlock runs the plain core on it, derives the limb leads, centres the rhythm and
// lays out the bytes. Both blocks start from this fill, so a stray write outside the laid-out
// areas shows up as a difference too.
constexpr std::uint8_t kModelBlockFill = 0x96;

std::int16_t wrap(std::int32_t value) { return static_cast<std::int16_t>(value); }

// III, aVR, aVL, aVF from I and II.
std::array<std::int16_t, 4> limbLeads(std::int16_t one, std::int16_t two) {
    // The sums are formed in int and cut to 16 bits at the end. The shift rounds towards minus
    // infinity: I = 3 and II = 4 give III = 1, aVR = -7 >> 1 = -4, aVL = 1 and aVF = 3.
    return {wrap(two - one), wrap((-(one + two)) >> 1), wrap(one - (two >> 1)), wrap(two - (one >> 1))};
}

void putInt32(std::vector<std::uint8_t>& block, std::size_t offset, std::int32_t value) {
    std::memcpy(block.data() + offset, &value, 4);
}

void putInt16(std::vector<std::uint8_t>& block, std::size_t offset, std::int16_t value) {
    std::memcpy(block.data() + offset, &value, 2);
}

std::vector<std::uint8_t> expectedBlock(const CoreInput& input) {
    CoreRun run(input);
    EXPECT_EQ(run.decodePlain(), 0);
    const std::int32_t rows = run.rhythm.rowCount;
    std::int16_t* samples = run.reference->samples;
    // Leads lie one after another, 600 samples each, so leads 8 to 11 are filled in place from
    // leads 0 and 1. The reference beats are not centred.
    for (int i = 0; i < 600; ++i) {
        const auto limbs = limbLeads(samples[i], samples[600 + i]);
        for (int d = 0; d < 4; ++d) samples[600 * (8 + d) + i] = limbs[static_cast<std::size_t>(d)];
    }
    std::vector<std::vector<std::int16_t>> leads(12, std::vector<std::int16_t>(static_cast<std::size_t>(rows)));
    for (std::int32_t r = 0; r < rows; ++r) {
        const auto at = static_cast<std::size_t>(r);
        for (int k = 0; k < 8; ++k) leads[static_cast<std::size_t>(k)][at] = run.lead(r, k);
        const auto limbs = limbLeads(run.lead(r, 0), run.lead(r, 1));
        for (int d = 0; d < 4; ++d) leads[static_cast<std::size_t>(8 + d)][at] = limbs[static_cast<std::size_t>(d)];
    }
    for (auto& lead : leads) {
        std::int32_t sum = 0;
        for (std::int16_t s : lead) sum += s;
        // Integer division drops the fraction towards zero: a sum of -7 over 5 rows gives a mean
        // of -1, not -2.
        const std::int16_t mean = wrap(sum / rows);
        for (std::int16_t& s : lead) s = wrap(s - mean);
    }

    std::vector<std::uint8_t> block(ECGPLUG_WAVEBLOCK_SIZE, kModelBlockFill);
    putInt32(block, 0, 14400);
    putInt32(block, 4, 104);
    std::memcpy(block.data() + 104, samples, 14400);
    for (std::size_t k = 0; k < 12; ++k) {
        // The rhythm follows the 104 directory bytes and 14400 reference bytes. With 5000 rows,
        // lead 1 starts at 24504 and lead 11 at 124504.
        const std::size_t offset = 14504 + 2 * static_cast<std::size_t>(rows) * k;
        putInt32(block, 8 + 8 * k, 2 * rows);
        putInt32(block, 12 + 8 * k, static_cast<std::int32_t>(offset));
        for (std::size_t r = 0; r < leads[k].size(); ++r) putInt16(block, offset + 2 * r, leads[k][r]);
    }
    return block;
}

// The record's form of a held stream: its first streamLength bytes.
Bytes stored(const std::vector<std::uint8_t>& held) {
    return Bytes(held.begin(), held.begin() + getBe16(held, 0));
}

SectionSpec sectionOf(const CoreInput& input, std::mt19937& random) {
    SectionSpec spec;
    for (const ecgplug::BeatEntry& b : input.beats) spec.beats.push_back({b.position, b.type});
    // Marks, groups and tail are unknown to the model, so they must not influence the decoded
    // block. Nine marks, for example, bring four long groups and no group five.
    const int marks = std::uniform_int_distribution<int>(0, 30)(random);
    for (int m = 0; m < marks; ++m) spec.marks.push_back({static_cast<std::uint16_t>(m * 97), 0x11});
    if (marks % 3 == 0) spec.longGroups.resize(static_cast<std::size_t>(marks % 5));
    if (marks % 2 == 0) spec.groupFive = GroupHead{};
    spec.referenceStream = stored(input.referenceStream);
    for (std::size_t k = 0; k < 8; ++k) spec.leadStreams[k] = stored(input.leadStreams[k]);
    spec.tail = Bytes(9, 0x4D);
    return spec;
}

TEST(DecodeModel, RandomStreamsMatchTheModelByteForByte) {
    std::mt19937 random(20261222);
    int decoded = 0;
    for (int round = 0; round < 24; ++round) {
        const CoreInput input = randomCoreInput(random, 2500, round % 3 == 0);
        // Half the held size is measured against the decode's limits, 12000 bytes for the
        // reference and 5000 for a lead. A longer stream would make the decode answer 0 and end
        // the test at the assertion below.
        if (input.referenceStream.size() / 2 > 12000) continue;
        bool fits = true;
        for (const auto& lead : input.leadStreams) fits = fits && lead.size() / 2 <= 5000;
        if (!fits) continue;

        const Shape shape = round % 2 == 0 ? Shape::Compact : Shape::Extended;
        HostRecord host(buildWaveRecord(sectionOf(input, random), shape, Bytes(static_cast<std::size_t>(round), 'q')));
        std::vector<std::uint8_t> block(ECGPLUG_WAVEBLOCK_SIZE, kModelBlockFill);
        host.setWaveBlock(block.data());
        // One byte is enough although the full block size is passed: the samples go to the host's
        // WaveBlock, not here.
        std::uint8_t buffer[1] = {0};
        ASSERT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, buffer, ECGPLUG_WAVEBLOCK_SIZE),
                  ECGPLUG_WAVEBLOCK_SIZE)
            << round;
        const std::vector<std::uint8_t> expected = expectedBlock(input);
        const auto difference = std::mismatch(block.begin(), block.end(), expected.begin());
        EXPECT_EQ(difference.first, block.end()) << "round " << round << ": first difference at block offset "
                                                 << (difference.first - block.begin());
        ++decoded;
    }
    // Rounds may be skipped above, so this keeps the test from passing on too few comparisons.
    EXPECT_GE(decoded, 20);
}

}  // namespace
}  // namespace ecgtest
