/*
 * Moves test data between microvolts, coded streams and decoded samples, so that tests can set
 * what they know at one end against what arrives at the other. Synthetic leads go through the
 * encoder under test, while known beats and levels are coded straight into streams without its
 * analysis; either record can then be run through the decoding core and measured against
 * microvolts. The helpers share no state.
 */
#include "encoder_support.h"

#include <gtest/gtest.h>

#include <cmath>

#include "wave/core.h"
#include "writer/closed_loop.h"
#include "writer/encoder_workspace.h"
#include "writer/scale.h"

namespace ecgtest {

using namespace ecgplug::writer;

DecodedWaves decodeEncoded(const EncodedWaveforms& encoded) {
    auto workspace = std::make_unique<EncoderWorkspace>();
    DecodedWaves waves;
    // A function that returns a value cannot use the ASSERT macros, so a failed decode marks the
    // test as failed and the copying below still runs.
    EXPECT_TRUE(decodeThroughCore(encoded, true, *workspace));
    for (int lead = 0; lead < 12; ++lead) {
        waves.rhythm[static_cast<std::size_t>(lead)].resize(kFullRateSamples);
        for (int n = 0; n < kFullRateSamples; ++n)
            waves.rhythm[static_cast<std::size_t>(lead)][static_cast<std::size_t>(n)] = centredSample(*workspace, lead, n);
    }
    for (int lead = 0; lead < 8; ++lead) {
        // The reference beats lie end to end in lead order: lead 3 starts at 3 *
        // kFullReferenceLength.
        const std::int16_t* first = workspace->decodedReference.samples + lead * kFullReferenceLength;
        waves.reference[static_cast<std::size_t>(lead)].assign(first, first + kFullReferenceLength);
    }
    return waves;
}

std::unique_ptr<StoredLeads> makeLeads(double (*microvolts)(int lead, int n)) {
    auto leads = std::make_unique<StoredLeads>();
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int n = 0; n < kFullRateSamples; ++n) leads->microvolts[lead][n] = microvolts(lead, n);
    return leads;
}

std::unique_ptr<EncodedWaveforms> encodeKnown(const std::vector<std::vector<std::int32_t>>& references,
                                              const std::vector<PositionValue>& beats,
                                              const std::vector<std::vector<std::int32_t>>& quarterRate) {
    auto encoded = std::make_unique<EncodedWaveforms>();
    std::vector<std::int32_t> referenceValues;
    for (const auto& reference : references) {
        std::vector<double> asDouble(reference.begin(), reference.end());
        std::vector<std::int32_t> coded(kReferenceLength);
        std::vector<std::int16_t> decoded(kReferenceLength);
        codeReferenceBeat(asDouble.data(), coded.data(), decoded.data());
        // The beats of all leads go one after another into a single stream, whereas each rhythm
        // lead below gets a stream of its own.
        referenceValues.insert(referenceValues.end(), coded.begin(), coded.end());
    }
    EXPECT_EQ(encodeRunStream(referenceValues.data(), static_cast<std::int32_t>(referenceValues.size()),
                              kReferenceRunLimit, kMaxReferenceStreamLength, encoded->referenceStream,
                              kMaxReferenceStreamLength)
                  .error,
              WriterError::None);
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const auto& levels = quarterRate[static_cast<std::size_t>(lead)];
        std::vector<std::int32_t> differences(levels.size());
        // The first level is coded as its difference from zero, so 400, 400, 408 become 100, 0, 2.
        // A difference that is no multiple of 4 would lose its remainder in the division.
        for (std::size_t m = 0; m < levels.size(); ++m) differences[m] = (levels[m] - (m > 0 ? levels[m - 1] : 0)) / 4;
        EXPECT_EQ(encodeRunStream(differences.data(), static_cast<std::int32_t>(differences.size()), kLeadRunLimit,
                                  kMaxLeadStreamLength, encoded->leadStreams[lead], kMaxLeadStreamLength)
                      .error,
                  WriterError::None);
    }
    encoded->beatCount = static_cast<std::int32_t>(beats.size());
    std::copy(beats.begin(), beats.end(), encoded->beats);
    return encoded;
}

Fidelity compareLead(const double* microvolts, const std::vector<std::int16_t>& decoded, int edge) {
    double meanX = 0.0;
    double meanY = 0.0;
    for (int n = 0; n < kFullRateSamples; ++n) {
        meanX += microvolts[n];
        meanY += decoded[static_cast<std::size_t>(n)];
    }
    meanX /= kFullRateSamples;
    meanY /= kFullRateSamples;
    double error = 0.0;
    double energy = 0.0;
    double worst = 0.0;
    double worstInner = 0.0;
    for (int n = 0; n < kFullRateSamples; ++n) {
        const double x = microvolts[n] - meanX;
        const double d = x - (decoded[static_cast<std::size_t>(n)] - meanY) * kRhythmMicrovoltsPerUnit;
        error += d * d;
        energy += x * x;
        worst = std::max(worst, std::abs(d));
        if (n >= edge && n < kFullRateSamples - edge) worstInner = std::max(worstInner, std::abs(d));
    }
    // PRD is the root of error over energy: 4 over 10000 gives 2 percent. A flat lead has no
    // energy to divide by and reports 0, so only the largest differences show its error.
    return {energy > 0.0 ? 100.0 * std::sqrt(error / energy) : 0.0, worst, worstInner};
}

}  // namespace ecgtest
