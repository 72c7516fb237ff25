// The decode that item 3836 runs, with the rhythm written straight into the
// twelve lead areas, against the plain core followed by the plain limb leads,
// the plain centring and a copy of cells 4 to 15: on a real recording, random
// streams of every code form, 16-bit extremes that wrap in every stage, odd
// beat tables and row counts that leave short tiles; from working cells full
// of old data. Each instruction path the processor runs (the 8-lane one of the
// build, AVX2, AVX-512) is compared on its own.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/core_fixture.h"
#include "support/plain_core.h"
#include "support/random_input.h"
#include "support/run_code_encoder.h"
#include "wave/decode_stages.h"

namespace ecgtest {
namespace {

constexpr int kAreas = 12;
constexpr std::int16_t kOldData = 0x5A5B;

struct LeadAreas {
    std::vector<std::int16_t> samples;  // 12 areas of 2n, then guard samples
    std::unique_ptr<ecgplug::ReferenceBuffer> reference;
    ecgplug::RhythmMeans means{};
};

constexpr std::size_t kGuard = 16;

using ecgplug::platform::LanesPath;

LeadAreas decodeDirect(const CoreInput& input, LanesPath path) {
    CoreRun run(input);
    const auto n = static_cast<std::size_t>(input.halfRateRows);
    std::vector<std::int16_t> storage(ecgplug::directDecodeCells(input.halfRateRows), kOldData);
    LeadAreas out{std::vector<std::int16_t>(kAreas * 2 * n + kGuard, kOldData), std::move(run.reference)};
    EXPECT_EQ(ecgplug::decodeWithStages(ecgplug::decodeStagesFor(path), run.streams, run.beatTable.data(),
                                        storage.data(), *out.reference, out.samples.data(), out.means),
              0);
    return out;
}

LeadAreas decodePlainly(const CoreInput& input) {
    CoreRun run(input);
    EXPECT_EQ(run.decodePlain(), 0);
    const std::int32_t rows = run.rhythm.rowCount;
    plain::deriveRhythmLeads(run.rows.data(), rows);
    LeadAreas out{std::vector<std::int16_t>(kAreas * static_cast<std::size_t>(rows) + kGuard, kOldData),
                  std::move(run.reference)};
    // What the plain centring takes from each cell: its sum over the rows
    // divided by their count, truncating toward zero.
    for (int k = 0; k < kAreas; ++k) {
        std::int32_t sum = 0;
        for (std::int32_t r = 0; r < rows; ++r) sum += run.cell(r, 4 + k);
        out.means.lead[k] = static_cast<std::int16_t>(sum / rows);
    }
    plain::removeRhythmMeans(run.rows.data(), rows);
    for (int k = 0; k < kAreas; ++k)
        for (std::int32_t r = 0; r < rows; ++r) out.samples[static_cast<std::size_t>(rows * k + r)] = run.cell(r, 4 + k);
    return out;
}

void expectDirectSameAsPlain(const CoreInput& input, const std::string& what) {
    const LeadAreas plainly = decodePlainly(input);
    const std::size_t rows = 2 * static_cast<std::size_t>(input.halfRateRows);
    for (const LanesPath path : lanesPaths()) {
        const std::string name = what + " (" + nameOf(path) + ")";
        const LeadAreas direct = decodeDirect(input, path);
        ASSERT_EQ(direct.samples.size(), plainly.samples.size()) << name;
        for (std::size_t s = 0; s < direct.samples.size(); ++s)
            ASSERT_EQ(direct.samples[s], plainly.samples[s])
                << name << ": lead " << s / rows << " sample " << s % rows << (s >= kAreas * rows ? " (guard)" : "");
        EXPECT_EQ(direct.reference->byteCount, plainly.reference->byteCount) << name;
        for (int s = 0; s < 7200; ++s)
            ASSERT_EQ(direct.reference->samples[s], plainly.reference->samples[s]) << name << ": reference sample " << s;
        for (int k = 0; k < kAreas; ++k) EXPECT_EQ(direct.means.lead[k], plainly.means.lead[k]) << name << ": mean " << k;
    }
}

// The benchmarks' recording: eight stored leads at half rate, as the encoder
// would store them (every second sample as first differences), one beat as the
// reference beats, its beats in the table.
CoreInput recordedInput() {
    std::ifstream in(std::string(ECGPLUG_SOURCE_DIR) + "/bench/data/HR06004_half_rate.csv");
    std::vector<std::array<std::int32_t, 8>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::array<std::int32_t, 8> row{};
        std::stringstream fields(line);
        for (std::int32_t& v : row) {
            std::getline(fields, line, ',');
            v = std::stoi(line);
        }
        rows.push_back(row);
    }
    CoreInput input;
    if (rows.size() != 2500) return input;
    std::vector<std::int32_t> reference;
    for (std::size_t lead = 0; lead < 8; ++lead) {
        auto s = [&](std::size_t t) { return rows[475 + t][lead]; };
        reference.push_back(s(0));
        reference.push_back(s(1));
        for (std::size_t t = 2; t < 300; ++t) reference.push_back(s(t) - 2 * s(t - 1) + s(t - 2));
        std::vector<std::int32_t> values;
        for (std::size_t m = 0; m < 1250; ++m) values.push_back(rows[2 * m][lead] - (m == 0 ? 0 : rows[2 * m - 2][lead]));
        input.leadStreams[lead] = encodeStream(values, 4);
    }
    input.referenceStream = encodeStream(reference, 7);
    for (int b = 0; b < 12; ++b) input.beats.push_back(beat(static_cast<std::uint16_t>(150 + 200 * b), b == 4 ? 1 : 0, b % 8));
    return input;
}

// A path the processor lacks is not tested here: say so.
TEST(DirectDecode, ThisProcessorRunsTheAvx2Path) {
    if (!ecgplug::platform::cpuHasAvx2()) GTEST_SKIP() << "no AVX2: only the 8-lane path is compared";
    EXPECT_EQ(ecgplug::platform::widestLanesPath(),
              ecgplug::platform::cpuHasAvx512() ? LanesPath::avx512 : LanesPath::avx2);
}

// The decode's stages are those of the widest path, chosen once.
TEST(DirectDecode, RunsTheWidestPathsStages) {
    const ecgplug::DecodeStages& chosen = ecgplug::decodeStages();
    EXPECT_EQ(&chosen, &ecgplug::decodeStagesFor(ecgplug::platform::widestLanesPath()));
    EXPECT_EQ(&ecgplug::decodeStages(), &chosen);
    EXPECT_NE(&ecgplug::decodeStagesFor(LanesPath::base), &ecgplug::decodeStagesFor(LanesPath::avx2));
}

TEST(DirectDecode, AgreesWithThePlainStagesOnARecording) {
    const CoreInput input = recordedInput();
    ASSERT_NE(input.beats.size(), 0u) << "the recording could not be read";
    expectDirectSameAsPlain(input, "recording");
}

TEST(DirectDecode, AgreesWithThePlainStagesOnRandomInputs) {
    std::mt19937 random(31);
    for (int round = 0; round < 40; ++round)
        expectDirectSameAsPlain(randomCoreInput(random, 2500, round % 3 == 2), "round " + std::to_string(round));
}

// Row counts whose last tile or step is short, the smallest ones, and those
// around the fewest the AVX-512 output takes.
TEST(DirectDecode, AgreesWithThePlainStagesForAnyRowCount) {
    std::mt19937 random(32);
    for (int rows : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 47, 48, 49, 64, 65, 301, 2497, 2498, 2499})
        for (int round = 0; round < 4; ++round)
            expectDirectSameAsPlain(randomCoreInput(random, static_cast<std::uint16_t>(rows), round % 2 == 1),
                              "rows " + std::to_string(rows) + " round " + std::to_string(round));
}

// Values at the 16-bit extremes: the integration, the linear and the four-tap
// filters, the limb leads and the means all wrap around or round at their
// limits.
TEST(DirectDecode, AgreesWithThePlainStagesAtTheExtremes) {
    const std::vector<std::vector<std::int32_t>> patterns = {
        std::vector<std::int32_t>(1250, 8191),                  // x4 = 32764: the level wraps every step
        {-8192, 16383, -16384, 16383, -16384, 16383, -16384},   // swings from end to end
        {32767, -32768, 32767, -32768, 1, -1},                 // word escapes, x4 wraps
        std::vector<std::int32_t>(1250, -8192),
    };
    std::mt19937 random(33);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        CoreInput input;
        for (std::size_t lead = 0; lead < 8; ++lead) {
            std::vector<std::int32_t> values = patterns[(p + lead) % patterns.size()];
            if (lead % 2 == 1)
                for (std::int32_t& v : values) v = v == -32768 ? 32767 : -v;
            input.leadStreams[lead] = encodeStream(values, 4);
        }
        std::vector<std::int32_t> reference(2400);
        for (std::size_t t = 0; t < reference.size(); ++t) reference[t] = t % 3 == 0 ? 32767 : -32768;
        input.referenceStream = encodeStream(reference, 7);
        input.beats = randomBeats(random, 2500, p % 2 == 1);
        expectDirectSameAsPlain(input, "pattern " + std::to_string(p));
    }
}

}  // namespace
}  // namespace ecgtest
