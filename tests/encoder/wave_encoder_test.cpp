// The waveform encoder on synthetic leads: what each form of signal keeps, and
// the case where the format loses nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "encoder/encoder_support.h"
#include "platform/fault_hooks.h"
#include "support/host_record.h"
#include "support/library.h"
#include "writer/band_filter.h"
#include "writer/record_writer.h"
#include "writer/reference_beats.h"
#include "writer/scale.h"

namespace ecgplug::writer {
namespace {

using ecgtest::compareLead;
using ecgtest::decodeEncoded;
using ecgtest::DecodedWaves;

std::unique_ptr<EncodedWaveforms> encode(const StoredLeads& leads, WriterError expected = WriterError::None) {
    auto encoded = std::make_unique<EncodedWaveforms>();
    EXPECT_EQ(encodeWaveforms(leads, EncoderOptions{}, *encoded), expected);
    return encoded;
}

// A beat of each lead, in half-rate units, `d` half-rate rows (4 ms) from its
// main peak: P, QRS and T waves of lead-dependent size.
double knownBeat(int lead, double d) {
    const double scale = 1.0 + 0.3 * lead;
    const double q = -60.0 * std::exp(-(d + 8) * (d + 8) / 6.0);
    const double r = (400.0 - 40.0 * lead) * std::exp(-d * d / 10.0);
    const double s = -(100.0 + 30.0 * lead) * std::exp(-(d - 8) * (d - 8) / 8.0);
    const double p = 40.0 * std::exp(-(d + 45) * (d + 45) / 40.0);
    const double t = (lead == 2 ? -90.0 : 120.0) * std::exp(-(d - 70) * (d - 70) / 150.0);
    return scale * (p + t) + q + r + s;
}

// The known beat as reference beats: 300 half-rate samples, multiples of 4,
// zero towards both ends.
std::vector<std::vector<std::int32_t>> knownReferences() {
    std::vector<std::vector<std::int32_t>> references(kStoredLeadCount, std::vector<std::int32_t>(kReferenceLength));
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int t = 0; t < kReferenceLength; ++t)
            references[static_cast<std::size_t>(lead)][static_cast<std::size_t>(t)] =
                4 * static_cast<std::int32_t>(std::round(knownBeat(lead, t - kReferenceFiducial) / 4.0));
    return references;
}

TEST(WaveEncoder, LosslessForAReferenceBeatTrainOnAQuarterRateBaseline) {
    // Beats every 300 rows (1.2 s) on the sample, on a level of its own per lead
    // (high enough that the decoder never sees a negative sample):
    // the decoded output of these streams encodes again without any loss. (A
    // baseline that moves under the beats is split from them by estimate, and
    // one coded step of it may land in the reference beat instead.)
    std::vector<PositionValue> beats;
    for (std::uint16_t p = 160; p < 2400; p += 300)
        beats.push_back({p, static_cast<std::uint8_t>(kKindReinserted | (kPhaseOnSample << 3))});
    std::vector<std::vector<std::int32_t>> baseline(kStoredLeadCount, std::vector<std::int32_t>(kQuarterRateSamples));
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int m = 0; m < kQuarterRateSamples; ++m)
            baseline[static_cast<std::size_t>(lead)][static_cast<std::size_t>(m)] =
                400 + 40 * lead;
    const auto known = ecgtest::encodeKnown(knownReferences(), beats, baseline);
    const DecodedWaves original = decodeEncoded(*known);

    auto leads = std::make_unique<StoredLeads>();
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int n = 0; n < kFullRateSamples; ++n)
            leads->microvolts[lead][n] =
                original.rhythm[static_cast<std::size_t>(lead)][static_cast<std::size_t>(n)] * kRhythmMicrovoltsPerUnit;
    const auto encoded = encode(*leads);
    ASSERT_EQ(encoded->beatCount, static_cast<std::int32_t>(beats.size()));
    for (std::size_t i = 0; i < beats.size(); ++i) {
        EXPECT_EQ(int{encoded->beats[i].position}, int{beats[i].position}) << i;
        EXPECT_EQ(int{encoded->beats[i].type}, int{beats[i].type}) << i;
    }
    const DecodedWaves again = decodeEncoded(*encoded);
    for (std::size_t lead = 0; lead < 12; ++lead) {
        int differing = 0;
        int largest = 0;
        for (int n = 0; n < kFullRateSamples; ++n) {
            const int d = again.rhythm[lead][static_cast<std::size_t>(n)] - original.rhythm[lead][static_cast<std::size_t>(n)];
            differing += d != 0;
            largest = std::max(largest, std::abs(d));
        }
        EXPECT_EQ(differing, 0) << "lead " << lead << " largest " << largest;
    }
    for (std::size_t lead = 0; lead < 8; ++lead) {
        int largest = 0;
        int where = 0;
        for (std::size_t t = 0; t < 600; ++t) {
            const int d = std::abs(again.reference[lead][t] - original.reference[lead][t]);
            if (d > largest) { largest = d; where = static_cast<int>(t); }
        }
        EXPECT_EQ(largest, 0) << "reference lead " << lead << " at " << where;

    }
}

TEST(WaveEncoder, ConstantLeadsDecodeToZero) {
    // With or without the input's own (equally flat) limb leads, which then judge nothing.
    for (const auto& [level, limbLeadsGiven] : {std::pair{0.0, false}, std::pair{1234.0, false}, std::pair{-5000.0, false},
                                                std::pair{0.0, true}, std::pair{-5000.0, true}}) {
        auto leads = std::make_unique<StoredLeads>();
        for (auto& lead : leads->microvolts) std::fill(std::begin(lead), std::end(lead), level);
        leads->derivedGiven = limbLeadsGiven;
        for (auto& lead : leads->derivedMicrovolts) std::fill(std::begin(lead), std::end(lead), level);
        const auto encoded = encode(*leads);
        EXPECT_EQ(encoded->beatCount, 0);
        const DecodedWaves decoded = decodeEncoded(*encoded);
        for (const auto& lead : decoded.rhythm)
            EXPECT_EQ(*std::max_element(lead.begin(), lead.end()), *std::min_element(lead.begin(), lead.end()));
        for (const auto& lead : decoded.rhythm) EXPECT_EQ(lead[0], 0) << level;
        for (const auto& lead : decoded.reference) EXPECT_EQ(*std::max_element(lead.begin(), lead.end()), 0);
        // One absolute value, then nothing: the trailing zero differences are left out.
        for (int k = 0; k < kStoredLeadCount; ++k) EXPECT_LE(streamLengthOf(encoded->leadStreams[k]), 2 + 4);
    }
}

// Up to 40 Hz in leads 0 to 6; lead 7 at 60 Hz, close to what the quarter rate
// can hold at all.
constexpr double kSineHz[8] = {0.5, 1.0, 5.0, 10.0, 20.0, 30.0, 40.0, 60.0};

double sineMicrovolts(int lead, int n) {
    return 1000.0 * std::sin(2.0 * std::numbers::pi * kSineHz[lead] * n / kSampleRate + lead);
}

double rampMicrovolts(int lead, int n) { return (lead - 3.5) * 0.4 * n; }

// A sine of amplitude A through quarter-rate samples T apart and straight lines
// between them strays by up to A (2 pi f T)^2 / 8; a coded step is 10 microvolts.
double sineTolerance(double hz) {
    const double omegaT = 2.0 * std::numbers::pi * hz * 4.0 / kSampleRate;
    return 1.2 * 1000.0 * omegaT * omegaT / 8.0 + 12.0;
}

TEST(WaveEncoder, RampsAndSinesKeepWhatTheQuarterRateHolds) {
    {
        const auto leads = ecgtest::makeLeads(rampMicrovolts);
        const auto encoded = encode(*leads);
        EXPECT_EQ(encoded->beatCount, 0);
        const DecodedWaves decoded = decodeEncoded(*encoded);
        for (int lead = 0; lead < kStoredLeadCount; ++lead) {
            const auto f = compareLead(leads->microvolts[lead], decoded.rhythm[static_cast<std::size_t>(lead)]);
            EXPECT_LT(f.prd, 1.0) << "ramp " << lead;
            // A coded step and a half: each rounding feeds its error on to the next
            // values (which moves the noise above the band), so one sample may
            // take a little more than a step.
            EXPECT_LT(f.maxInnerError, 15.0) << "ramp " << lead;
        }
    }
    const auto leads = ecgtest::makeLeads(sineMicrovolts);
    const auto encoded = encode(*leads);
    EXPECT_EQ(encoded->beatCount, 0);  // steady waves have no QRS complexes
    const DecodedWaves decoded = decodeEncoded(*encoded);
    const double prdLimit[8] = {0.5, 0.5, 0.5, 1.0, 2.0, 6.0, 20.0, 100.0};
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const auto f = compareLead(leads->microvolts[lead], decoded.rhythm[static_cast<std::size_t>(lead)]);
        EXPECT_LT(f.prd, prdLimit[lead]) << kSineHz[lead] << " Hz";
        if (kSineHz[lead] <= 30.0) {
            EXPECT_LT(f.maxInnerError, sineTolerance(kSineHz[lead])) << kSineHz[lead] << " Hz";
        }
    }
    // What the limb leads get: III = II - I, derived from the decoded I and II.
    for (int n = 0; n < kFullRateSamples; n += 97)
        EXPECT_NEAR(decoded.rhythm[8][static_cast<std::size_t>(n)],
                    decoded.rhythm[1][static_cast<std::size_t>(n)] - decoded.rhythm[0][static_cast<std::size_t>(n)], 1.0);
}

// The known beat in microvolts, `samples` full-rate samples from its main peak.
double beatShape(int lead, double samples) { return kReferenceMicrovoltsPerUnit * knownBeat(lead, samples / 2.0); }

struct BeatTrain {
    std::unique_ptr<StoredLeads> leads;
    std::vector<double> centres;  // full-rate sample times of the fiducial points
};

// Beats 0.7 to 1.0 s apart at any sub-sample time, on a 0.3 Hz baseline wander of
// 150 microvolts, with a little noise; `ectopic` beat indices get a wide,
// inverted shape instead.
BeatTrain makeBeatTrain(const std::vector<int>& ectopic = {}) {
    BeatTrain train{std::make_unique<StoredLeads>(), {}};
    std::uint32_t random = 12345;
    auto uniform = [&random] {
        random = random * 1664525u + 1013904223u;
        return (random >> 8) / double(1 << 24);
    };
    for (double c = 180.7; c < kFullRateSamples - 60; c += 350.0 + 150.0 * uniform()) train.centres.push_back(c);
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int n = 0; n < kFullRateSamples; ++n) {
            double value = 150.0 * std::sin(2.0 * std::numbers::pi * 0.3 * n / kSampleRate + lead) + 2.0 * (uniform() - 0.5);
            for (std::size_t k = 0; k < train.centres.size(); ++k) {
                const double samples = n - train.centres[k];
                if (std::abs(samples) > 400) continue;
                const bool odd = std::find(ectopic.begin(), ectopic.end(), static_cast<int>(k)) != ectopic.end();
                value += odd ? -1.5 * beatShape(lead, samples / 2.5) : beatShape(lead, samples);
            }
            train.leads->microvolts[lead][n] = value;
        }
    return train;
}

TEST(WaveEncoder, BeatTrainFromAKnownBeat) {
    const BeatTrain train = makeBeatTrain();
    const auto encoded = encode(*train.leads);
    ASSERT_EQ(encoded->beatCount, static_cast<std::int32_t>(train.centres.size()));
    EXPECT_EQ(encoded->dominantBeats, encoded->beatCount);
    for (int k = 0; k < encoded->beatCount; ++k) {
        // Row r lies at full-rate time 2r + 0.5; phases move the beat by quarter
        // rows (0 half a row earlier, 1 a quarter later, 3 a quarter earlier).
        const double row = (train.centres[static_cast<std::size_t>(k)] - 0.5) / 2.0;
        constexpr double kPhaseRows[8] = {-0.5, 0.25, 0.0, -0.25, -0.5, 0.0, 0.0, 0.0};
        const double place = encoded->beats[k].position + kPhaseRows[(encoded->beats[k].type >> 3) & 7];
        EXPECT_NEAR(place, row, 1.0) << k;
        EXPECT_EQ(encoded->beats[k].type & 7, kKindReinserted) << k;
    }
    // What remains is the quarter-rate storage of the noise and of each beat's
    // difference from the reference beat (sub-sample places, coded steps).
    const DecodedWaves decoded = decodeEncoded(*encoded);
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const auto f = compareLead(train.leads->microvolts[lead], decoded.rhythm[static_cast<std::size_t>(lead)]);
        EXPECT_LT(f.prd, 2.0) << lead;
        EXPECT_LT(f.maxError, 25.0) << lead;
    }
    // The decoded reference beats are the known beat over the part that every
    // beat's window covers (from 240 ms before the fiducial point; the first beat
    // alone sees further back), at the best common sub-sample shift (beats and
    // reference may agree on a fiducial point a fraction of a sample away): within
    // 6 % RMS, what coded steps and the baseline's estimate between the PR
    // segments leave.
    double best = 1.0;
    for (double shift = -2.0; shift <= 2.0; shift += 0.125) {
        double worst = 0.0;
        for (int lead = 0; lead < kStoredLeadCount; ++lead) {
            double error = 0.0;
            double energy = 0.0;
            for (int n = 2 * (kReferenceFiducial - 60); n < kFullReferenceLength; ++n) {
                const double expected =
                    beatShape(lead, n - 2 * kReferenceFiducial - 0.5 + shift) / kReferenceMicrovoltsPerUnit;
                const double d = decoded.reference[static_cast<std::size_t>(lead)][static_cast<std::size_t>(n)] - expected;
                error += d * d;
                energy += expected * expected;
            }
            worst = std::max(worst, std::sqrt(error / energy));
        }
        best = std::min(best, worst);
    }
    EXPECT_LT(best, 0.06);
}

TEST(WaveEncoder, EctopicBeatsStayInTheRhythm) {
    const BeatTrain train = makeBeatTrain({3, 7});
    const auto encoded = encode(*train.leads);
    ASSERT_EQ(encoded->beatCount, static_cast<std::int32_t>(train.centres.size()));
    for (int k = 0; k < encoded->beatCount; ++k)
        EXPECT_EQ(encoded->beats[k].type & 7, (k == 3 || k == 7) ? kKindOther : kKindReinserted) << k;
    EXPECT_EQ(encoded->dominantBeats, encoded->beatCount - 2);
    // The two wide beats are kept at the quarter rate only: larger errors there.
    const DecodedWaves decoded = decodeEncoded(*encoded);
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const auto f = compareLead(train.leads->microvolts[lead], decoded.rhythm[static_cast<std::size_t>(lead)]);
        EXPECT_LT(f.prd, 4.0) << lead;
    }
}

TEST(WaveEncoder, ClipsAndCountsWhatTheRhythmCannotHold) {
    // A range of 90 mV in lead 0: centred, the rhythm holds 40 mV either side.
    auto leads = std::make_unique<StoredLeads>();
    for (int n = 1000; n < 1100; ++n) leads->microvolts[0][n] = 45000.0;
    for (int n = 3000; n < 1100 + 2000; ++n) leads->microvolts[0][n] = -45000.0;
    for (int n = 0; n < kFullRateSamples; ++n) leads->microvolts[1][n] = 39000.0 * (n % 2);  // 39 mV: whole
    const auto encoded = encode(*leads);
    EXPECT_EQ(encoded->clippedSamples[0], 200);
    for (int lead = 1; lead < kStoredLeadCount; ++lead) EXPECT_EQ(encoded->clippedSamples[lead], 0) << lead;
    const DecodedWaves decoded = decodeEncoded(*encoded);
    const auto [low, high] = std::minmax_element(decoded.rhythm[0].begin(), decoded.rhythm[0].end());
    EXPECT_LT(*low * kRhythmMicrovoltsPerUnit, -38000.0);
    EXPECT_GT(*high * kRhythmMicrovoltsPerUnit, 38000.0);
}

// What the tests decode through the core directly is what a host gets from the
// record through item 3836, in either layout.
TEST(WaveEncoder, RecordsDecodeThroughTheItemAsTheCoreDoes) {
    const BeatTrain train = makeBeatTrain({5});
    const auto encoded = encode(*train.leads);
    const DecodedWaves direct = decodeEncoded(*encoded);
    auto section = std::make_unique<WaveSection>();
    useEncodedWaveforms(*encoded, *section);
    for (RecordLayout layout : {RecordLayout::Compact, RecordLayout::Extended}) {
        RecordContents contents{};
        contents.layout = layout;
        contents.section = section.get();
        contents.headerPrefix = layout == RecordLayout::Extended;
        ecgtest::Bytes record(static_cast<std::size_t>(writeRecord(contents, nullptr, 0).length));
        ASSERT_EQ(writeRecord(contents, record.data(), static_cast<std::int32_t>(record.size())).error, WriterError::None);
        ecgtest::HostRecord host(record);
        std::vector<std::uint8_t> block(ECGPLUG_WAVEBLOCK_SIZE);
        host.setWaveBlock(block.data());
        ASSERT_EQ(ecgtest::releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, block.data(),
                                                    ECGPLUG_WAVEBLOCK_SIZE),
                  ECGPLUG_WAVEBLOCK_SIZE);
        for (std::size_t lead = 0; lead < 12; ++lead) {
            std::vector<std::int16_t> samples(kFullRateSamples);
            std::memcpy(samples.data(), block.data() + ECGPLUG_WAVE_RHYTHM_OFFSET + 2 * kFullRateSamples * lead,
                        2 * kFullRateSamples);
            EXPECT_EQ(samples, direct.rhythm[lead]) << "lead " << lead;
        }
        for (std::size_t lead = 0; lead < 8; ++lead) {
            std::vector<std::int16_t> samples(kFullReferenceLength);
            std::memcpy(samples.data(), block.data() + ECGPLUG_WAVE_REFERENCE_OFFSET + 2 * kFullReferenceLength * lead,
                        2 * kFullReferenceLength);
            EXPECT_EQ(samples, direct.reference[lead]) << "reference " << lead;
        }
    }
}

bool sameStream(const std::uint8_t* a, const std::uint8_t* b) {
    return streamLengthOf(a) == streamLengthOf(b) && std::memcmp(a, b, static_cast<std::size_t>(streamLengthOf(a))) == 0;
}

bool sameEncoding(const EncodedWaveforms& a, const EncodedWaveforms& b) {
    if (a.beatCount != b.beatCount || a.dominantBeats != b.dominantBeats) return false;
    for (int i = 0; i < a.beatCount; ++i)
        if (a.beats[i].position != b.beats[i].position || a.beats[i].type != b.beats[i].type) return false;
    const HeaderGroupValues& g = a.group0;
    const HeaderGroupValues& h = b.group0;
    if (g.span != h.span || g.point1 != h.point1 || g.point2 != h.point2 || g.point3 != h.point3 ||
        g.point4 != h.point4 || g.point5 != h.point5)
        return false;
    if (!sameStream(a.referenceStream, b.referenceStream)) return false;
    for (int k = 0; k < kStoredLeadCount; ++k)
        if (!sameStream(a.leadStreams[k], b.leadStreams[k]) || a.clippedSamples[k] != b.clippedSamples[k]) return false;
    return true;
}

// The encoder's own block is the first allocation: refused, the encode answers
// OutOfMemory and leaves nothing open. The decoding core's scratch (for the
// reference beats' up-sampling) can fail too without changing any coded bit.
TEST(WaveEncoder, RunningOutOfMemory) {
    const BeatTrain train = makeBeatTrain();
    const auto normal = encode(*train.leads);
    faults::FaultCounters& counters = faults::counters();
    const faults::FaultCounters saved = counters;
    counters = {};
    counters.failAllocation = 1;
    auto refused = std::make_unique<EncodedWaveforms>();
    EXPECT_EQ(encodeWaveforms(*train.leads, EncoderOptions{}, *refused), WriterError::OutOfMemory);
    EXPECT_EQ(counters.blocksOpen, 0);
    const int allocations = [&] {
        counters = {};
        auto again = std::make_unique<EncodedWaveforms>();
        encodeWaveforms(*train.leads, EncoderOptions{}, *again);
        return counters.allocations;
    }();
    EXPECT_GE(allocations, 2);
    for (int failAt = 2; failAt <= allocations; ++failAt) {
        counters = {};
        counters.failAllocation = failAt;
        auto encoded = std::make_unique<EncodedWaveforms>();
        EXPECT_EQ(encodeWaveforms(*train.leads, EncoderOptions{}, *encoded), WriterError::None) << failAt;
        EXPECT_EQ(counters.blocksOpen, 0) << failAt;
        EXPECT_TRUE(sameEncoding(*encoded, *normal)) << failAt;
    }
    counters = saved;
}

}  // namespace
}  // namespace ecgplug::writer

namespace ecgplug::writer {
namespace {

std::int32_t leadStreamBytes(const EncodedWaveforms& encoded) {
    std::int32_t bytes = 0;
    for (const auto& stream : encoded.leadStreams) bytes += streamLengthOf(stream);
    return bytes;
}

// The 0.5-40 Hz PRD of a decoded lead against its input, ends included.
double bandPrd(const double* microvolts, const std::vector<std::int16_t>& decoded) {
    std::vector<double> x(microvolts, microvolts + kFullRateSamples);
    std::vector<double> y(kFullRateSamples);
    for (std::size_t n = 0; n < y.size(); ++n) y[n] = decoded[n] * kRhythmMicrovoltsPerUnit;
    auto scratch = std::make_unique<FiltFiltScratch>();
    filtFilt(bandPassOfFigures(), x.data(), x.data(), kFullRateSamples, *scratch);
    filtFilt(bandPassOfFigures(), y.data(), y.data(), kFullRateSamples, *scratch);
    double mx = 0.0, my = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) { mx += x[n]; my += y[n]; }
    mx /= kFullRateSamples;
    my /= kFullRateSamples;
    double error = 0.0, energy = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        error += ((x[n] - mx) - (y[n] - my)) * ((x[n] - mx) - (y[n] - my));
        energy += (x[n] - mx) * (x[n] - mx);
    }
    return 100.0 * std::sqrt(error / energy);
}

// III, aVR, aVL and aVF as the decoder derives them from I and II.
constexpr double kDerivation[kDerivedLeadCount][2] = {{-1.0, 1.0}, {-0.5, -0.5}, {1.0, -0.5}, {-0.5, 1.0}};

TEST(WaveEncoder, LimbLeadsThatDisagreeWithIAndIIShareTheirError) {
    const BeatTrain train = makeBeatTrain();
    StoredLeads& alone = *train.leads;
    auto given = std::make_unique<StoredLeads>(alone);
    given->derivedGiven = true;
    for (int k = 0; k < kDerivedLeadCount; ++k)
        for (int n = 0; n < kFullRateSamples; ++n)
            given->derivedMicrovolts[k][n] = kDerivation[k][0] * alone.microvolts[0][n] + kDerivation[k][1] * alone.microvolts[1][n];
    // Limb leads that agree with I and II change nothing, to the bit.
    const auto withoutThem = encode(alone);
    const auto agreeing = encode(*given);
    for (int k = 0; k < kStoredLeadCount; ++k) {
        const std::uint8_t* a = withoutThem->leadStreams[k];
        ASSERT_EQ(streamLengthOf(a), streamLengthOf(agreeing->leadStreams[k])) << k;
        EXPECT_TRUE(std::equal(a, a + streamLengthOf(a), agreeing->leadStreams[k])) << k;
    }

    // An aVL of its own, a sine at 8 Hz that I and II do not have. Of a little
    // (a few percent of aVL's band), I and II take a share: aVL and the worst of
    // the six limb leads come nearer, at some cost to I. Of much (far beyond what
    // a lead may keep), the lead is left to itself: the others stay near.
    const double* inputs[6] = {alone.microvolts[0],         alone.microvolts[1],         given->derivedMicrovolts[0],
                               given->derivedMicrovolts[1], given->derivedMicrovolts[2], given->derivedMicrovolts[3]};
    const std::size_t decodedLead[6] = {0, 1, 8, 9, 10, 11};
    const DecodedWaves fromIAndII = decodeEncoded(*withoutThem);
    double added = 0.0;
    for (double amplitude : {5.0, 60.0}) {
        for (int n = 0; n < kFullRateSamples; ++n)
            given->derivedMicrovolts[2][n] += (amplitude - added) * std::sin(2.0 * std::numbers::pi * 8.0 * n / kSampleRate);
        added = amplitude;
        const DecodedWaves fromAll = decodeEncoded(*encode(*given));
        double before[6];
        double after[6];
        for (int k = 0; k < 6; ++k) {
            before[k] = bandPrd(inputs[k], fromIAndII.rhythm[decodedLead[k]]);
            after[k] = bandPrd(inputs[k], fromAll.rhythm[decodedLead[k]]);
        }
        if (amplitude == 5.0) {
            EXPECT_LT(after[4], 0.8 * before[4]);
            EXPECT_LT(*std::max_element(after, after + 6), 0.95 * *std::max_element(before, before + 6));
            EXPECT_GT(after[0], before[0]);
        } else {
            for (int k : {0, 1, 2, 3, 5}) EXPECT_LT(after[k], 1.5 * before[k]) << k;
        }
    }
}

TEST(WaveEncoder, QualityTradesBitsForTheBandsError) {
    const BeatTrain train = makeBeatTrain();
    std::int32_t previousBytes = 0;
    double previousError = 1e9;
    for (int quality : {1, 30, kDefaultQuality, 100}) {
        SCOPED_TRACE(quality);
        EncoderOptions options{};
        options.quality = quality;
        auto encoded = std::make_unique<EncodedWaveforms>();
        ASSERT_EQ(encodeWaveforms(*train.leads, options, *encoded), WriterError::None);
        const DecodedWaves decoded = decodeEncoded(*encoded);
        double error = 0.0;
        for (int lead = 0; lead < kStoredLeadCount; ++lead)
            error += bandPrd(train.leads->microvolts[lead], decoded.rhythm[static_cast<std::size_t>(lead)]);
        error /= kStoredLeadCount;
        const std::int32_t bytes = leadStreamBytes(*encoded);
        EXPECT_GT(bytes, previousBytes);
        EXPECT_LT(error, previousError);
        if (quality >= kDefaultQuality) {
            EXPECT_LT(error, 1.5);
        }
        previousBytes = bytes;
        previousError = error;
    }
    // 0 is the default itself; beyond 1 to 100 nothing is encoded.
    EncoderOptions byDefault{};
    EncoderOptions fifty{};
    fifty.quality = kDefaultQuality;
    auto a = std::make_unique<EncodedWaveforms>();
    auto b = std::make_unique<EncodedWaveforms>();
    ASSERT_EQ(encodeWaveforms(*train.leads, byDefault, *a), WriterError::None);
    ASSERT_EQ(encodeWaveforms(*train.leads, fifty, *b), WriterError::None);
    EXPECT_EQ(leadStreamBytes(*a), leadStreamBytes(*b));
    for (int quality : {-1, 101}) {
        EncoderOptions bad{};
        bad.quality = quality;
        EXPECT_EQ(encodeWaveforms(*train.leads, bad, *a), WriterError::ValueOutOfRange) << quality;
    }
}

// Effort buys a lower cost with time: the plain fit of the least effort keeps
// more error in the band than the search. The default is its own level.
TEST(WaveEncoder, EffortSearchesLongerForLessErrorInTheBand) {
    const BeatTrain train = makeBeatTrain();
    auto meanBandPrd = [&train](const EncodedWaveforms& encoded) {
        const DecodedWaves decoded = decodeEncoded(encoded);
        double error = 0.0;
        for (int lead = 0; lead < kStoredLeadCount; ++lead)
            error += bandPrd(train.leads->microvolts[lead], decoded.rhythm[static_cast<std::size_t>(lead)]);
        return error / kStoredLeadCount;
    };
    double errors[kMostEffort + 1] = {};
    auto encoded = std::make_unique<EncodedWaveforms>();
    auto four = std::make_unique<EncodedWaveforms>();
    for (int effort : {kLeastEffort, kDefaultEffort, kMostEffort}) {
        SCOPED_TRACE(effort);
        EncoderOptions options{};
        options.effortGiven = true;
        options.effort = effort;
        EncodedWaveforms& made = effort == kDefaultEffort ? *four : *encoded;
        ASSERT_EQ(encodeWaveforms(*train.leads, options, made), WriterError::None);
        errors[effort] = meanBandPrd(made);
        EXPECT_EQ(made.beatCount, static_cast<std::int32_t>(train.centres.size()));
        EXPECT_LT(errors[effort], 1.5);
    }
    EXPECT_LT(errors[kDefaultEffort], 0.7 * errors[kLeastEffort]);
    EXPECT_LT(errors[kMostEffort], 0.7 * errors[kLeastEffort]);
    EXPECT_LT(errors[kDefaultEffort], 1.1 * errors[kMostEffort]);

    // Without effortGiven the effort field is not read: the default level.
    auto byDefault = std::make_unique<EncodedWaveforms>();
    EncoderOptions unset{};
    unset.effort = 99;
    ASSERT_EQ(encodeWaveforms(*train.leads, unset, *byDefault), WriterError::None);
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const std::int32_t length = streamLengthOf(four->leadStreams[lead]);
        ASSERT_EQ(length, streamLengthOf(byDefault->leadStreams[lead])) << lead;
        EXPECT_TRUE(std::equal(four->leadStreams[lead], four->leadStreams[lead] + length, byDefault->leadStreams[lead]))
            << lead;
    }
    for (int effort : {kLeastEffort - 1, kMostEffort + 1}) {
        EncoderOptions bad{};
        bad.effortGiven = true;
        bad.effort = effort;
        EXPECT_EQ(encodeWaveforms(*train.leads, bad, *encoded), WriterError::ValueOutOfRange) << effort;
    }
}

}  // namespace
}  // namespace ecgplug::writer
