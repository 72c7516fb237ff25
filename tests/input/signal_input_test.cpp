// prepareSignal: what an encoder is given, and what it refuses.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "writer/input/signal_input.h"

namespace {

using ecgplug::writer::PreparedSignal;
using ecgplug::writer::SignalInput;
using ecgplug::writer::SignalUnits;

constexpr double kPi = 3.14159265358979323846;

// Twelve leads, each a 1.3 Hz sine of `amplitude` plus a lead-specific offset,
// `seconds` long at `rate`.
SignalInput sineInput(double rate, double seconds, double amplitude) {
    SignalInput input;
    input.leadNames = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    // Rounding keeps a product that lands just below a whole number from losing a sample: 257 Hz
    // for 10 s gives 2570, and 500 Hz for 12.5 s gives 6250.
    const auto count = static_cast<std::size_t>(std::llround(rate * seconds));
    for (std::size_t lead = 0; lead < input.leadNames.size(); ++lead) {
        std::vector<double> x(count);
        for (std::size_t n = 0; n < count; ++n)
            x[n] = std::round(amplitude * std::sin(2 * kPi * 1.3 * static_cast<double>(n) / rate) +
                              10.0 * static_cast<double>(lead));
        input.leads.push_back(x);
    }
    input.samplesPerSecond = rate;
    input.sourceName = "in.csv";
    // The row of the first sample in the source, after a header in row 1. Refusals count from
    // here: sample 5 is reported as row 7.
    input.firstRow = 2;
    return input;
}

// `lead` counts in stored order (0 to 7), not in input columns. It dereferences `leads`, which is
// null after a refusal, so callers assert on that first.
double leadSample(const PreparedSignal& prepared, int lead, int n) { return prepared.leads->microvolts[lead][n]; }

using ecgplug::writer::SignalRefusal;

// One way to spoil an otherwise acceptable input. `change` edits the input in place, and `reason`
// and `fragment` are what the refusal must then carry.
struct RefusalCase {
    const char* name;
    std::function<void(SignalInput&)> change;
    SignalRefusal reason;
    const char* fragment;  // in the refusal
};

TEST(PrepareSignal, RefusesWhatARecordCannotHoldFaithfully) {
    // Each change is applied to 5000 samples per lead at 500 Hz. Dropping one leaves 4999, and
    // 1000 samples last 1000 / 500 = 2.000 s. A start at 0.5 s would need data up to 10.5 s. Every
    // third sample from 0 to 4998 makes 1667 clipped ones, with the sign alternating because n is
    // even and odd in turn.
    const RefusalCase cases[] = {
        {"nan cell", [](SignalInput& in) { in.leads[8][5] = std::nan(""); }, SignalRefusal::NotFinite, "in.csv: row 7, column V3: nan"},
        {"inf cell", [](SignalInput& in) { in.leads[0][0] = INFINITY; }, SignalRefusal::NotFinite, "row 2, column I: inf"},
        {"missing lead", [](SignalInput& in) { in.leadNames[11] = "X"; }, SignalRefusal::Leads, "no lead V6"},
        {"lead twice", [](SignalInput& in) { in.leadNames[2] = "v1"; }, SignalRefusal::Leads, "lead V1 appears twice"},
        {"uneven leads", [](SignalInput& in) { in.leads[3].pop_back(); }, SignalRefusal::Leads, "lead aVR has 4999 samples"},
        {"too short", [](SignalInput& in) { for (auto& x : in.leads) x.resize(1000); }, SignalRefusal::TooShort, "1000 samples at 500 Hz are 2.000 s"},
        {"window past end", [](SignalInput& in) { in.startSeconds = 0.5; }, SignalRefusal::Window, "window from 0.5 s runs past the end"},
        {"negative start", [](SignalInput& in) { in.startSeconds = -1; }, SignalRefusal::Window, "window start -1 s"},
        {"odd rate", [](SignalInput& in) { in.samplesPerSecond = 0; }, SignalRefusal::Rate, "sampling rate 0 Hz"},
        {"millivolts", [](SignalInput& in) { for (auto& x : in.leads) for (double& v : x) v /= 1000.0; }, SignalRefusal::LooksLikeMillivolts, "looks like millivolts"},
        {"mostly clipped",
         [](SignalInput& in) { for (std::size_t n = 0; n < 5000; n += 3) in.leads[1][n] = n % 2 ? 45000.0 : -45000.0; },
         SignalRefusal::MostlyClipped, "lead II: 1667 of 5000 samples lie beyond"},
    };
    for (const RefusalCase& c : cases) {
        // Built anew for each case, since `change` modifies it and one defect must not carry over
        // into the next case.
        SignalInput input = sineInput(500, 10, 1000);
        c.change(input);
        const PreparedSignal prepared = prepareSignal(input);
        EXPECT_EQ(prepared.leads, nullptr) << c.name;
        EXPECT_EQ(prepared.reason, c.reason) << c.name;
        EXPECT_NE(prepared.refusal.find(c.fragment), std::string::npos) << c.name << ": " << prepared.refusal;
        // rfind with position 0 can match only at the very start, so this checks that the message
        // opens with the source name.
        EXPECT_EQ(prepared.refusal.rfind("in.csv: ", 0), 0u) << c.name;
    }
}

TEST(PrepareSignal, TakesMicrovoltsAsTheyAreAndStoresTheEightLeadsInStreamOrder) {
    SignalInput input = sineInput(500, 10, 1000);
    input.leadNames[6] = "v1";  // any case
    const PreparedSignal prepared = prepareSignal(input);
    ASSERT_NE(prepared.leads, nullptr) << prepared.refusal;
    // At 500 Hz, exactly 10 s long and within range, the input needs no resampling, cutting or
    // clipping, so there is nothing to warn about.
    EXPECT_TRUE(prepared.warnings.empty());
    const std::size_t column[8] = {0, 1, 6, 7, 8, 9, 10, 11};
    for (int lead = 0; lead < 8; ++lead)
        for (int n : {0, 1, 777, 4999}) EXPECT_EQ(leadSample(prepared, lead, n), input.leads[column[lead]][static_cast<std::size_t>(n)]);
}

// III, aVR, aVL and aVF come along (never stored) when each is there once, so
// that the encoder can choose I and II for them; otherwise they are left out.
TEST(PrepareSignal, BringsTheDerivedLeadsWhenAllFourAreThere) {
    {
        SignalInput input = sineInput(500, 10, 1000);
        input.leadNames[4] = "AVL";  // any case
        const PreparedSignal prepared = prepareSignal(input);
        ASSERT_NE(prepared.leads, nullptr) << prepared.refusal;
        // Checked before the samples, because derivedMicrovolts is meaningful only when this flag
        // is set.
        ASSERT_TRUE(prepared.leads->derivedGiven);
        // The derived leads keep the order III, aVR, aVL, aVF, which are input columns 2 to 5.
        // Index 2 is therefore column 4, the one renamed to "AVL".
        for (int lead = 0; lead < 4; ++lead)
            for (int n : {0, 1, 2500, 4999})
                EXPECT_EQ(prepared.leads->derivedMicrovolts[lead][n], input.leads[static_cast<std::size_t>(2 + lead)][static_cast<std::size_t>(n)]);
    }
    // These changes touch only columns 2 to 5, so the eight stored leads stay complete and the
    // signal is still accepted. A repeated derived lead merely drops the group, while a repeated
    // stored lead such as V1 is refused in the first test.
    const std::function<void(SignalInput&)> incomplete[] = {
        [](SignalInput& in) { in.leadNames[3] = "X"; },     // aVR missing
        [](SignalInput& in) { in.leadNames[3] = "aVF"; },   // aVF twice, aVR missing
        [](SignalInput& in) { in.leadNames[2] = "aVL"; in.leadNames[4] = "III"; in.leadNames[5] = "III"; },  // III twice, aVF missing
    };
    for (const auto& change : incomplete) {
        SignalInput input = sineInput(500, 10, 1000);
        change(input);
        const PreparedSignal prepared = prepareSignal(input);
        ASSERT_NE(prepared.leads, nullptr) << prepared.refusal;
        EXPECT_FALSE(prepared.leads->derivedGiven);
    }
}

TEST(PrepareSignal, ConvertsTheGivenUnits) {
    // The divisors are all written as doubles so that the three pairs have one type, which the
    // braced list needs.
    for (const auto& [units, divisor] : {std::pair{SignalUnits::Millivolts, 1e3}, std::pair{SignalUnits::Volts, 1e6},
                                         std::pair{SignalUnits::Microvolts, 1.0}}) {
        SignalInput input = sineInput(500, 10, 1000);
        for (auto& x : input.leads)
            for (double& v : x) v /= divisor;
        // Stating the units is what lets small values through: a 1000 uV sine given in millivolts
        // peaks near 1, which the first test sees refused when no units are set.
        input.units = units;
        const PreparedSignal prepared = prepareSignal(input);
        ASSERT_NE(prepared.leads, nullptr) << prepared.refusal;
        // Worked out from the divided value, so the rounding of the division is in both sides.
        // Stored lead 1 is II, which is also input column 1.
        const double expected = input.leads[1][300] * divisor;
        EXPECT_NEAR(leadSample(prepared, 1, 300), expected, 1e-6);
    }
}

TEST(PrepareSignal, ResamplesAnotherRateTo500Hz) {
    // Covers rates below and above 500 Hz, including 257 Hz, whose sample times rarely meet the
    // 500 Hz grid.
    for (double rate : {100.0, 257.0, 360.0, 1000.0}) {
        SignalInput input = sineInput(rate, 10, 1000);
        const PreparedSignal prepared = prepareSignal(input);
        ASSERT_NE(prepared.leads, nullptr) << rate << ": " << prepared.refusal;
        ASSERT_EQ(prepared.warnings.size(), 1u);
        EXPECT_NE(prepared.warnings[0].find("resampled from"), std::string::npos);
        // Away from the ends, the 500 Hz samples lie on the sine (rounded to 1 uV at the source).
        for (int n = 200; n < 4800; n += 97) {
            const double t = n / 500.0;
            // Lead 0 has offset 0, so the bare sine is the expected value.
            EXPECT_NEAR(leadSample(prepared, 0, n), 1000.0 * std::sin(2 * kPi * 1.3 * t), 3.0) << rate << " Hz, " << n;
        }
    }
}

TEST(PrepareSignal, CutsTheTenSecondWindowAtTheGivenStart) {
    // 6250 samples, of which the window keeps 1000 to 5999. Data is left over on both sides, so
    // neither end of the cut is hidden by the end of the input.
    SignalInput input = sineInput(500, 12.5, 1000);
    input.startSeconds = 2.0;
    const PreparedSignal prepared = prepareSignal(input);
    ASSERT_NE(prepared.leads, nullptr) << prepared.refusal;
    ASSERT_EQ(prepared.warnings.size(), 1u);
    EXPECT_NE(prepared.warnings[0].find("kept the 10 s from 2 s"), std::string::npos) << prepared.warnings[0];
    // A start of 2 s at 500 Hz is 1000 samples. Stored lead 7 is V6, input column 11.
    for (int n : {0, 2500, 4999}) EXPECT_EQ(leadSample(prepared, 7, n), input.leads[11][static_cast<std::size_t>(n) + 1000]);
}

TEST(PrepareSignal, ClipsOnlyTheSamplesOutOfRangeAndSaysWhen) {
    SignalInput input = sineInput(500, 10, 1000);
    input.leads[0][617] = 90000.0;   // a 90 mV spike at 1.234 s
    input.leads[0][618] = INFINITY;  // refused, not clipped
    // Infinity is refused even though the sample beside it could be clipped: clipping applies to
    // finite values alone.
    EXPECT_EQ(prepareSignal(input).leads, nullptr);
    input.leads[0][618] = -90000.0;
    const PreparedSignal prepared = prepareSignal(input);
    ASSERT_NE(prepared.leads, nullptr) << prepared.refusal;
    // Both clipped samples belong to one lead and share a single warning, which lists their times:
    // 617 / 500 = 1.234 s and 618 / 500 = 1.236 s.
    ASSERT_EQ(prepared.warnings.size(), 1u);
    EXPECT_NE(prepared.warnings[0].find("2 samples of lead I"), std::string::npos) << prepared.warnings[0];
    EXPECT_NE(prepared.warnings[0].find("1.234 s (90000 uV), 1.236 s (-90000 uV)"), std::string::npos)
        << prepared.warnings[0];
    EXPECT_EQ(prepared.clippedSamples[0], 2);
    for (int n = 0; n < 5000; ++n) {
        if (n == 617 || n == 618) continue;
        ASSERT_EQ(leadSample(prepared, 0, n), input.leads[0][static_cast<std::size_t>(n)]) << n;
    }
    // The two samples were 180000 uV apart. Only their distance after clipping is checked, so the
    // test does not fix where the upper and lower limits lie.
    const double span = leadSample(prepared, 0, 617) - leadSample(prepared, 0, 618);
    EXPECT_GT(span, 30000.0);
    EXPECT_LE(span, 39000.0);
}

TEST(PrepareSignal, UnitWords) {
    SignalUnits units{};
    EXPECT_TRUE(signalUnitsFromText("uV", units));
    EXPECT_EQ(units, SignalUnits::Microvolts);
    EXPECT_TRUE(signalUnitsFromText("mV", units));
    EXPECT_EQ(units, SignalUnits::Millivolts);
    EXPECT_TRUE(signalUnitsFromText("V", units));
    EXPECT_EQ(units, SignalUnits::Volts);
    // The whole text has to be a unit, not just its beginning.
    EXPECT_FALSE(signalUnitsFromText("mv2", units));
}

}  // namespace
