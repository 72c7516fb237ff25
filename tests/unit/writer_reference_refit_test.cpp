// The encoder's model of what the decoder adds at each beat, against the real
// decoding core, and the fit of the reference beats that rests on it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "support/encoder_support.h"
#include "writer/closed_loop.h"
#include "writer/encoder_workspace.h"
#include "writer/reference_refit.h"

namespace ecgplug::writer {
namespace {

std::vector<std::vector<std::int32_t>> randomReferences(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-500, 500);
    std::vector<std::vector<std::int32_t>> references(kStoredLeadCount, std::vector<std::int32_t>(kReferenceLength));
    for (auto& reference : references)
        for (auto& sample : reference) sample = 4 * value(random);
    return references;
}

// Beats that exercise every rule of the windows: every phase, a skipped beat,
// beats closer than a window, one whose window starts at row 0 and one near
// the end.
std::vector<TableBeat> tableOfEveryRule() {
    return {{60, kKindReinserted, 2},   {301, kKindReinserted, 0}, {520, kKindReinserted, 1},
            {560, kKindReinserted, 3},  {700, kKindOther, 2},      {720, kKindReinserted, 4},
            {1100, kKindReinserted, 5}, {1141, kKindReinserted, 3}, {1500, kKindReinserted, 7},
            {2480, kKindReinserted, 1}};
}

std::vector<PositionValue> asPositions(const std::vector<TableBeat>& beats) {
    std::vector<PositionValue> positions;
    for (const TableBeat& beat : beats)
        positions.push_back({static_cast<std::uint16_t>(beat.position),
                             static_cast<std::uint8_t>(beat.kind | (beat.phase << 3))});
    return positions;
}

// What the shares of all re-inserted beats add, at full rate in half-rate units.
std::vector<double> modelledOutput(const std::vector<TableBeat>& beats, const std::vector<std::int32_t>& reference) {
    std::vector<int> start(beats.size());
    std::vector<int> end(beats.size());
    reinsertionWindows(beats.data(), static_cast<int>(beats.size()), kHalfRateSamples, start.data(), end.data());
    std::vector<double> output(kFullRateSamples, 0.0);
    auto share = std::make_unique<BeatShare>();
    for (std::size_t k = 0; k < beats.size(); ++k) {
        if (beats[k].kind != kKindReinserted) continue;
        beatShare(beats[k].position, beats[k].phase, start[k], end[k], kHalfRateSamples, *share);
        for (int i = 0; i < share->samples; ++i)
            for (int a = 0; a < kShareTaps; ++a) {
                const int index = share->baseIndex[i] + a;
                if (share->weight[i][a] != 0.0)
                    output[static_cast<std::size_t>(share->firstSample + i)] +=
                        share->weight[i][a] * reference[static_cast<std::size_t>(index)];
            }
    }
    return output;
}

TEST(ReferenceRefit, SharesAddUpToWhatTheDecoderAdds) {
    const auto beats = tableOfEveryRule();
    const auto references = randomReferences(17);
    const std::vector<std::vector<std::int32_t>> flat(kStoredLeadCount, std::vector<std::int32_t>(kQuarterRateSamples, 0));
    const auto encoded = ecgtest::encodeKnown(references, asPositions(beats), flat);
    auto workspace = std::make_unique<EncoderWorkspace>();
    ASSERT_TRUE(decodeThroughCore(*encoded, false, *workspace));
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const auto model = modelledOutput(beats, references[static_cast<std::size_t>(lead)]);
        double largest = 0.0;
        int where = 0;
        double energy = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n) {
            // The decoder doubles the scale and truncates its division once.
            const double d = std::abs(decodedSample(*workspace, lead, n) - 2.0 * model[static_cast<std::size_t>(n)]);
            energy += model[static_cast<std::size_t>(n)] * model[static_cast<std::size_t>(n)];
            if (d > largest) {
                largest = d;
                where = n;
            }
        }
        EXPECT_LT(largest, 1.0) << "lead " << lead << " at sample " << where;
        EXPECT_GT(energy, 1e6) << "lead " << lead;  // the beats did add something
    }
}

TEST(ReferenceRefit, FindsTheReferenceBeatsBehindADecodedSignal) {
    // Targets made by the decoder itself from known reference beats (random,
    // up to 2000 units): the fit, starting from nothing, gives them back to
    // within half a percent wherever a window shows them (the four-tap filter
    // barely passes what alternates from sample to sample, and the decoder
    // truncates).
    const auto beats = tableOfEveryRule();
    const auto references = randomReferences(5);
    const std::vector<std::vector<std::int32_t>> flat(kStoredLeadCount, std::vector<std::int32_t>(kQuarterRateSamples, 0));
    const auto encoded = ecgtest::encodeKnown(references, asPositions(beats), flat);
    auto workspace = std::make_unique<EncoderWorkspace>();
    ASSERT_TRUE(decodeThroughCore(*encoded, false, *workspace));
    std::vector<std::vector<double>> targets(kStoredLeadCount, std::vector<double>(kFullRateSamples));
    const double* targetRows[kStoredLeadCount];
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        for (int n = 0; n < kFullRateSamples; ++n)
            targets[static_cast<std::size_t>(lead)][static_cast<std::size_t>(n)] = 0.5 * decodedSample(*workspace, lead, n);
        targetRows[lead] = targets[static_cast<std::size_t>(lead)].data();
    }
    struct References {
        double values[kStoredLeadCount][kReferenceLength];
    };
    auto fitted = std::make_unique<References>();
    auto scratch = std::make_unique<RefitScratch>();
    refitReferenceBeats(targetRows, kStoredLeadCount, beats.data(), static_cast<int>(beats.size()), fitted->values,
                        *scratch);
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        double largest = 0.0;
        int where = 0;
        for (int t = 2; t < kReferenceLength - 2; ++t) {
            const double d = std::abs(fitted->values[lead][t] - references[static_cast<std::size_t>(lead)][static_cast<std::size_t>(t)]);
            if (d > largest) {
                largest = d;
                where = t;
            }
        }
        EXPECT_LT(largest, 10.0) << "lead " << lead << " at reference sample " << where;
    }
}

}  // namespace
}  // namespace ecgplug::writer
