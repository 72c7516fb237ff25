// Encoding within a largest decoded error: the record found keeps within it,
// one quality less would not, and limits that cannot be met or are no limit
// are told apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "encoder/encoder_support.h"
#include "writer/error_limit.h"

namespace ecgplug::writer {
namespace {

// Beats every 0.8 s on slow waves and a little 20 Hz ripple: a signal whose
// worst error moves with the quality.
double beatsAndWaves(int lead, int n) {
    const double t = n / kSampleRate;
    const double sinceBeat = std::fmod(t, 0.8) - 0.3;
    const double qrs = (900.0 - 60.0 * lead) * std::exp(-sinceBeat * sinceBeat / (2 * 0.012 * 0.012));
    const double waves = 150.0 * std::sin(2 * std::numbers::pi * 0.7 * t + lead);
    const double ripple = 25.0 * std::sin(2 * std::numbers::pi * 20.0 * t + 0.3 * lead);
    return qrs + waves + ripple;
}

// The worst error over the twelve leads as a host sees them (decoded, means
// removed by the decoder), computed here.
double worstOf(const StoredLeads& leads, const EncodedWaveforms& encoded) {
    const ecgtest::DecodedWaves decoded = ecgtest::decodeEncoded(encoded);
    constexpr double kLimb[4][2] = {{-1.0, 1.0}, {-0.5, -0.5}, {1.0, -0.5}, {-0.5, 1.0}};
    std::vector<double> x(kFullRateSamples);
    double worst = 0.0;
    for (int lead = 0; lead < 12; ++lead) {
        double mean = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n) {
            x[static_cast<std::size_t>(n)] =
                lead < 8 ? leads.microvolts[lead][n]
                         : kLimb[lead - 8][0] * leads.microvolts[0][n] + kLimb[lead - 8][1] * leads.microvolts[1][n];
            mean += x[static_cast<std::size_t>(n)] / kFullRateSamples;
        }
        for (int n = 0; n < kFullRateSamples; ++n) {
            const double y = decoded.rhythm[static_cast<std::size_t>(lead)][static_cast<std::size_t>(n)] * 1.25;
            worst = std::max(worst, std::abs(x[static_cast<std::size_t>(n)] - mean - y));
        }
    }
    return worst;
}

TEST(ErrorLimit, TheLowestQualityWithinTheLimit) {
    const auto leads = ecgtest::makeLeads(beatsAndWaves);
    auto top = std::make_unique<EncodedWaveforms>();
    EncoderOptions options{};
    options.quality = kMaxQuality;
    ASSERT_EQ(encodeWaveforms(*leads, options, *top), WriterError::None);
    auto bottom = std::make_unique<EncodedWaveforms>();
    options.quality = kMinQuality;
    ASSERT_EQ(encodeWaveforms(*leads, options, *bottom), WriterError::None);
    const double best = worstOf(*leads, *top);
    const double worst = worstOf(*leads, *bottom);
    ASSERT_LT(best * 1.2, worst) << "the signal must let the quality matter";

    // A limit between the two: met, and by the lowest quality that meets it.
    const double limit = 0.5 * (best + worst);
    auto encoded = std::make_unique<EncodedWaveforms>();
    const ErrorLimitResult result = encodeWithinError(*leads, EncoderOptions{}, limit, *encoded);
    ASSERT_EQ(result.error, WriterError::None);
    EXPECT_TRUE(result.met);
    EXPECT_GT(result.quality, kMinQuality);
    EXPECT_LT(result.quality, kMaxQuality);
    EXPECT_LE(worstOf(*leads, *encoded), limit);
    EXPECT_NEAR(worstOf(*leads, *encoded), result.worstMicrovolts, 1e-9);
    double reported = 0.0;
    ASSERT_EQ(worstDecodedError(*leads, *encoded, reported), WriterError::None);
    EXPECT_NEAR(reported, result.worstMicrovolts, 1e-9);
    auto lower = std::make_unique<EncodedWaveforms>();
    options.quality = result.quality - 1;
    ASSERT_EQ(encodeWaveforms(*leads, options, *lower), WriterError::None);
    EXPECT_GT(worstOf(*leads, *lower), limit) << "quality " << result.quality - 1 << " would have done";
}

TEST(ErrorLimit, LimitsThatCannotBeMetOrAreNone) {
    const auto leads = ecgtest::makeLeads(beatsAndWaves);
    auto encoded = std::make_unique<EncodedWaveforms>();
    // Finer than a coded step: quality 100's record and its error, not met.
    const ErrorLimitResult tight = encodeWithinError(*leads, EncoderOptions{}, 0.5, *encoded);
    ASSERT_EQ(tight.error, WriterError::None);
    EXPECT_FALSE(tight.met);
    EXPECT_EQ(tight.quality, kMaxQuality);
    EXPECT_GT(tight.worstMicrovolts, 0.5);
    EXPECT_NEAR(worstOf(*leads, *encoded), tight.worstMicrovolts, 1e-9);
    for (double limit : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(encodeWithinError(*leads, EncoderOptions{}, limit, *encoded).error, WriterError::ValueOutOfRange)
            << limit;
}

}  // namespace
}  // namespace ecgplug::writer
