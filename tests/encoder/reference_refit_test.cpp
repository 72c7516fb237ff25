// The encoder's model of what the decoder adds at each beat, against the real
// decoding core, and the fit of the reference beats that rests on it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "encoder/encoder_support.h"
#include "writer/closed_loop.h"
#include "writer/encoder_workspace.h"
#include "writer/reference_refit.h"
#include "writer/scale.h"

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


// A smooth beat (P, QRS, T) of each lead in half-rate units, `d` rows from its peak.
double smoothBeat(int lead, double d) {
    const double qrs = (420.0 - 30.0 * lead) * std::exp(-d * d / 9.0) - 90.0 * std::exp(-(d - 7) * (d - 7) / 7.0);
    const double waves = 40.0 * std::exp(-(d + 45) * (d + 45) / 40.0) + 110.0 * std::exp(-(d - 70) * (d - 70) / 150.0);
    return qrs + (1.0 + 0.2 * lead) * waves;
}

TEST(ReferenceRefit, EncodingFindsEveryBeatsPhaseAgain) {
    // A record made from known reference beats at beats of every phase, odd and
    // even positions, on a level: encoded again from its decoded leads, each
    // beat comes back with its place and phase (a reference beat a quarter row
    // off, with every phase one step round, fits almost as well), and the leads
    // within about a coded step.
    std::vector<PositionValue> beats;
    int phase = 0;
    for (int p = 161; p < 2400; p += 263, phase = (phase + 1) % 4)
        beats.push_back({static_cast<std::uint16_t>(p), static_cast<std::uint8_t>(kKindReinserted | (phase << 3))});
    std::vector<std::vector<std::int32_t>> references(kStoredLeadCount, std::vector<std::int32_t>(kReferenceLength));
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int t = 0; t < kReferenceLength; ++t)
            references[static_cast<std::size_t>(lead)][static_cast<std::size_t>(t)] =
                4 * static_cast<std::int32_t>(std::round(smoothBeat(lead, t - kReferenceFiducial) / 4.0));
    std::vector<std::vector<std::int32_t>> level(kStoredLeadCount, std::vector<std::int32_t>(kQuarterRateSamples));
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        std::fill(level[static_cast<std::size_t>(lead)].begin(), level[static_cast<std::size_t>(lead)].end(), 400 + 40 * lead);
    const auto known = ecgtest::encodeKnown(references, beats, level);
    const ecgtest::DecodedWaves original = ecgtest::decodeEncoded(*known);

    auto leads = std::make_unique<StoredLeads>();
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int n = 0; n < kFullRateSamples; ++n)
            leads->microvolts[lead][n] =
                original.rhythm[static_cast<std::size_t>(lead)][static_cast<std::size_t>(n)] * kRhythmMicrovoltsPerUnit;
    auto encoded = std::make_unique<EncodedWaveforms>();
    ASSERT_EQ(encodeWaveforms(*leads, EncoderOptions{}, *encoded), WriterError::None);
    ASSERT_EQ(encoded->beatCount, static_cast<std::int32_t>(beats.size()));
    for (std::size_t k = 0; k < beats.size(); ++k) {
        EXPECT_EQ(int{encoded->beats[k].position}, int{beats[k].position}) << k;
        EXPECT_EQ(int{encoded->beats[k].type}, int{beats[k].type}) << k;
    }
    const ecgtest::DecodedWaves again = ecgtest::decodeEncoded(*encoded);
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const auto f = ecgtest::compareLead(leads->microvolts[lead], again.rhythm[static_cast<std::size_t>(lead)]);
        EXPECT_LT(f.prd, 1.5) << "lead " << lead;
        EXPECT_LT(f.maxError, 12.0) << "lead " << lead;
    }
}

}  // namespace
}  // namespace ecgplug::writer
