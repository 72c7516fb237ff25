#include "wave_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "band_filter.h"
#include "closed_loop.h"
#include "delineation.h"
#include "encoder_workspace.h"
#include "format/leads.h"
#include "platform/platform.h"
#include "record/byte_order.h"
#include "scale.h"
#include "search_effort.h"
#include "signal_tools.h"

namespace ecgplug::writer {

namespace {

constexpr int kBaselineShort = 25;  // half-rate rows: 0.2 s and 0.6 s medians
constexpr int kBaselineLong = 75;
constexpr int kPrSearchFirst = 30;  // half-rate rows before a beat's fiducial point: the PR segment lies here
constexpr int kPrSearchLast = 14;
constexpr int kPrLength = 6;        // rows averaged for its level
constexpr double kHalfRateLimit = kRhythmUnitLimit / 2.0;
constexpr double kLevelMargin = 100.0;  // half-rate units below the lowest sample, room for filter overshoot

// The limb leads as the decoder derives them from I and II: III, aVR, aVL, aVF.
constexpr auto& kLimbLeads = format::kDerivedLeadWeights;
constexpr double kEnergyFloor = kFullRateSamples * 1.0;  // half-rate units squared: a flat lead counts, but finitely
// A lead whose band holds little of it (a slow drift, a ramp) would otherwise buy
// its band's last digit with its full band's error: its band counts at least
// this share of its whole energy.
constexpr double kLeastBandShare = 0.25;
constexpr double kRoundingEnergy = kFullRateSamples * 1.0;  // half-rate units squared: the rounding's own share

// So that no lead is left far behind for the mean's sake: a lead whose band PRDN
// (a fraction) lies beyond kWorstBand has its band weighed up to 1 + kWorstGuard
// times more, fully from twice to five times kWorstBand; from six times on, not
// at all (a lead that far off is not for its neighbours to rescue).
constexpr double kWorstBand = 0.023;
constexpr double kWorstGuard = 30.0;

double worstLeadGuard(double bandPrd) {
    const double beyond = bandPrd / kWorstBand - 1.0;
    return 1.0 + kWorstGuard * std::clamp(std::min(beyond, 5.0 - beyond), 0.0, 1.0);
}

double centredEnergy(const double* x) {
    double mean = 0.0;
    for (int n = 0; n < kFullRateSamples; ++n) mean += x[n];
    mean /= kFullRateSamples;
    double sum = 0.0;
    for (int n = 0; n < kFullRateSamples; ++n) sum += (x[n] - mean) * (x[n] - mean);
    return sum;
}

// What a lead's 0.5 to 40 Hz error weighs: the inverse of its band's energy (as
// its band PRDN counts it), the band taken as at least kLeastBandShare of the
// whole lead.
double bandWeightOf(const double* signal, EncoderWorkspace& w) {
    filtFilt(bandPassOfFigures(), signal, w.work, kFullRateSamples, w.filter);
    return 1.0 / (std::max(centredEnergy(w.work), kLeastBandShare * centredEnergy(signal)) + kEnergyFloor);
}

// The input's limb leads need not be what the decoder derives from its I and II
// (electrodes read apart, each lead rounded on its own by the device). The I and
// II the record gets are then the pair whose six limb leads come nearest to the
// input's six: per sample, I and II as given plus M^-1 sum_k w_k m_k r_k, r_k
// what lead k has beyond what I and II derive, M = sum_k w_k m_k m_k^T. The
// weights are the slopes of the mean band PRDN, 1 / (2 energy PRDN), with the
// worst lead's guard, refound a few times, each PRDN counting what the fit
// leaves and the rhythm's rounding (kRoundingEnergy): weighed by energy alone, a
// quiet lead would pull the loud ones far off for its own sake. An input that agrees gets I and II as given, to
// the bit. Leaves the pair in microvolts in w.signal[0] and [1], and what each
// limb lead still misses in w.inconsistency.
void jointLimbLeads(const StoredLeads& leads, int reweightings, EncoderWorkspace& w) {
    constexpr int kLimbCount = 2 + kDerivedLeadCount;
    const double* x[kLimbCount] = {leads.microvolts[0], leads.microvolts[1]};
    double mix[kLimbCount][2] = {{1.0, 0.0}, {0.0, 1.0}};
    for (int k = 0; k < kDerivedLeadCount; ++k) {
        x[2 + k] = leads.derivedMicrovolts[k];
        mix[2 + k][0] = kLimbLeads[k][0];
        mix[2 + k][1] = kLimbLeads[k][1];
    }
    double energyWeight[kLimbCount];
    for (int k = 0; k < kLimbCount; ++k) {
        for (int n = 0; n < kFullRateSamples; ++n) w.window[n] = x[k][n] / kHalfRateMicrovoltsPerUnit;
        // A flat lead (not connected) is judged by nothing and steers nothing.
        energyWeight[k] = centredEnergy(w.window) > 0.0 ? bandWeightOf(w.window, w) : 0.0;
    }
    LeadError missed[kLimbCount] = {};
    for (int round = 0; round < reweightings; ++round) {
        double weight[kLimbCount];
        double m[2][2] = {};
        for (int k = 0; k < kLimbCount; ++k) {
            const double prd = std::sqrt((missed[k].band + kRoundingEnergy) * energyWeight[k]);
            weight[k] = prd > 0.0 ? energyWeight[k] * worstLeadGuard(prd) / prd : 0.0;
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) m[a][b] += weight[k] * mix[k][a] * mix[k][b];
        }
        // Without two independent leads to judge by (all flat, say) I and II stay as given.
        const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
        const bool solvable = det > 1e-9 * m[0][0] * m[1][1] && det > 0.0;
        for (int n = 0; n < kFullRateSamples; ++n) {
            const double first = x[0][n];
            const double second = x[1][n];
            double r0 = 0.0;
            double r1 = 0.0;
            for (int k = 2; k < kLimbCount; ++k) {
                const double beyond = x[k][n] - (mix[k][0] * first + mix[k][1] * second);
                r0 += weight[k] * mix[k][0] * beyond;
                r1 += weight[k] * mix[k][1] * beyond;
            }
            w.signal[0][n] = solvable ? first + (m[1][1] * r0 - m[0][1] * r1) / det : first;
            w.signal[1][n] = solvable ? second + (m[0][0] * r1 - m[1][0] * r0) / det : second;
        }
        for (int k = 0; k < kLimbCount; ++k) {
            for (int n = 0; n < kFullRateSamples; ++n)
                w.window[n] = (mix[k][0] * w.signal[0][n] + mix[k][1] * w.signal[1][n] - x[k][n]) / kHalfRateMicrovoltsPerUnit;
            missed[k].full = centredEnergy(w.window);
            filtFilt(bandPassOfFigures(), w.window, w.work, kFullRateSamples, w.filter);
            missed[k].band = centredEnergy(w.work);
        }
    }
    for (int k = 0; k < kLimbCount; ++k)
        if (energyWeight[k] > 0.0) w.inconsistency[k < 2 ? k : kStoredLeadCount + k - 2] = missed[k];
}

// Takes each lead to half-rate units and places it where the decoder keeps it
// whole. The decoder removes each lead's mean, so the level is ours to choose:
// just above zero, so that every division of the decoder truncates the same way
// (towards zero is then downwards, and the mean removal gives back exactly what a
// shifted level would). A lead whose range the rhythm cannot hold is centred and
// clipped instead, and each clipped sample counted.
void prepareSignals(const StoredLeads& leads, const SearchEffort& effort, EncoderWorkspace& w,
                    EncodedWaveforms& encoded) {
    std::fill(w.inconsistency, w.inconsistency + kJudgedLeads, LeadError{0.0, 0.0});
    if (leads.derivedGiven) jointLimbLeads(leads, effort.limbReweightings, w);
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const double* x = leads.derivedGiven && lead < 2 ? w.signal[lead] : leads.microvolts[lead];
        const double lowest = *std::min_element(x, x + kFullRateSamples);
        const double highest = *std::max_element(x, x + kFullRateSamples);
        const double range = (highest - lowest) / kHalfRateMicrovoltsPerUnit;
        const bool fits = range + 2.0 * kLevelMargin <= kHalfRateLimit;
        const double origin = fits ? lowest : 0.5 * (lowest + highest);
        const double margin = fits ? kLevelMargin : 0.0;
        encoded.clippedSamples[lead] = 0;
        for (int n = 0; n < kFullRateSamples; ++n) {
            const double value = (x[n] - origin) / kHalfRateMicrovoltsPerUnit + margin;
            if (std::abs(value) > kHalfRateLimit) ++encoded.clippedSamples[lead];
            w.signal[lead][n] = std::clamp(value, -kHalfRateLimit, kHalfRateLimit);
        }
    }
}

// Beats from detection, at the half-rate row of their fiducial point
// (half-rate row r lies at full-rate sample 2r + 0.5).
void findBeats(EncoderWorkspace& w) {
    const double* leads[kStoredLeadCount];
    for (int lead = 0; lead < kStoredLeadCount; ++lead) leads[lead] = w.signal[lead];
    const int detected = detectQrs(leads, kStoredLeadCount, w.fiducials, w.qrs);
    classifyBeats(leads, kStoredLeadCount, w.fiducials, detected, w.dominant, w.classes);
    w.beatCount = 0;
    for (int i = 0; i < detected && w.beatCount < kMaxBeats; ++i) {
        const int row = std::clamp(static_cast<int>(std::round((w.fiducials[i] - 0.5) / 2.0)), 0,
                                   kHalfRateSamples - 1);
        if (w.beatCount > 0 && row <= w.beats[w.beatCount - 1].position) continue;
        w.beats[w.beatCount++] = TableBeat{row, w.dominant[i] ? kKindReinserted : kKindOther, kPhaseOnSample};
    }
}

// The flattest stretch of the PR segment before a beat: its middle row and mean level.
struct Knot {
    double row;
    double level;
};

Knot prSegmentKnot(const double* half, int position) {
    Knot best{-1.0, 0.0};
    double flattest = 0.0;
    for (int first = position - kPrSearchFirst; first <= position - kPrSearchLast; ++first) {
        if (first < 0 || first + kPrLength > kHalfRateSamples) continue;
        double lo = half[first];
        double hi = half[first];
        double sum = 0.0;
        for (int r = first; r < first + kPrLength; ++r) {
            lo = std::min(lo, half[r]);
            hi = std::max(hi, half[r]);
            sum += half[r];
        }
        if (best.row < 0.0 || hi - lo < flattest) {
            flattest = hi - lo;
            best = {first + 0.5 * (kPrLength - 1), sum / kPrLength};
        }
    }
    return best;
}

// Each lead at half rate (the values whose up-sampling best matches it), and its
// baseline wander: a curve through the PR segments of the dominant beats (the
// isoelectric level before each QRS), or with fewer than two of them a median
// over 0.2 s and then 0.6 s.
void prepareHalfRate(EncoderWorkspace& w) {
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        double* half = w.half[lead];
        for (int k = 0; k < kHalfRateSamples; ++k) half[k] = 0.5 * (w.signal[lead][2 * k] + w.signal[lead][2 * k + 1]);
        fitModel(FitModel::HalfRate, w.signal[lead], half, w.fit);
        double rows[kMaxDetectedBeats];
        double levels[kMaxDetectedBeats];
        int knots = 0;
        for (int i = 0; i < w.beatCount; ++i) {
            if (w.beats[i].kind != kKindReinserted) continue;
            const Knot knot = prSegmentKnot(half, w.beats[i].position);
            if (knot.row < 0.0 || (knots > 0 && knot.row <= rows[knots - 1])) continue;
            rows[knots] = knot.row;
            levels[knots++] = knot.level;
        }
        if (knots >= 2)
            curveThroughKnots(rows, levels, knots, w.baseline[lead], kHalfRateSamples);
        else
            estimateBaseline(half, w.baseline[lead], kHalfRateSamples, kBaselineShort, kBaselineLong, w.work, w.window);
    }
}

WriterError codeReferenceStream(EncoderWorkspace& w, EncodedWaveforms& encoded);

// The reference beats fitted through the decoder's full-rate re-insertion to
// `targets` (what they should add); with `choosePlaces` the beats' common shift
// and each beat's place are then chosen on the same, and the beats fitted again
// for those places.
void fitToTargets(EncoderWorkspace& w, const double* const* targets, bool choosePlaces, bool commonShift) {
    refitReferenceBeats(targets, kStoredLeadCount, w.beats, w.beatCount, w.references, w.refit);
    if (!choosePlaces) return;
    chooseBeatPlaces(targets, w.leadWeights, w.beats, w.beatCount, w.references, w.places, w.refit, commonShift);
    refitReferenceBeats(targets, kStoredLeadCount, w.beats, w.beatCount, w.references, w.refit);
}

// First at half rate against the signal less its baseline wander, then at
// full rate against the same through the decoder's re-insertion.
WriterError codeReference(EncoderWorkspace& w, const SearchEffort& effort, EncodedWaveforms& encoded) {
    const double* signals[kStoredLeadCount];
    const double* baselines[kStoredLeadCount];
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        signals[lead] = w.half[lead];
        baselines[lead] = w.baseline[lead];
    }
    fitReferenceBeats(signals, baselines, kStoredLeadCount, w.beats, w.beatCount, w.references, w.reference);
    const double* targets[kStoredLeadCount];
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        // Half-rate row r lies at full-rate sample 2r + 0.5.
        for (int n = 0; n < kFullRateSamples; ++n) {
            const double row = (n - 0.5) / 2.0;
            const int below = std::clamp(static_cast<int>(std::floor(row)), 0, kHalfRateSamples - 2);
            const double share = std::clamp(row - below, 0.0, 1.0);
            const double baseline = (1.0 - share) * w.baseline[lead][below] + share * w.baseline[lead][below + 1];
            w.target[lead][n] = w.signal[lead][n] - baseline;
        }
        targets[lead] = w.target[lead];
    }
    if (effort.fullRateReference) fitToTargets(w, targets, true, true);
    return codeReferenceStream(w, encoded);
}

WriterError codeReferenceStream(EncoderWorkspace& w, EncodedWaveforms& encoded) {
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        codeReferenceBeat(w.references[lead], w.referenceValues + lead * kReferenceLength, w.referenceDecoded[lead]);
    const int count = countWithoutTrailingZeros(w.referenceValues, kStoredLeadCount * kReferenceLength);
    const WriteResult result = encodeRunStream(w.referenceValues, count, kReferenceRunLimit, kMaxReferenceStreamLength,
                                               encoded.referenceStream, kMaxReferenceStreamLength);
    return result.error;
}

void fillBeatTable(const EncoderWorkspace& w, EncodedWaveforms& encoded) {
    encoded.beatCount = w.beatCount;
    encoded.dominantBeats = 0;
    for (int i = 0; i < w.beatCount; ++i) {
        const TableBeat& beat = w.beats[i];
        encoded.beats[i] = PositionValue{static_cast<std::uint16_t>(beat.position),
                                         static_cast<std::uint8_t>(beat.kind | (beat.phase << 3))};
        if (beat.kind == kKindReinserted) ++encoded.dominantBeats;
    }
}

constexpr double kBitCostAtDefault = 5e-8;  // per bit, in the figures' squared PRD (1 = 100 %)
// The first pass weighs squared PRD: an error over the full band counts this
// much against one inside 0.5 to 40 Hz, and a lead's full band counts fully when
// its PRD can be this low.
constexpr double kFullShare = 0.5;
constexpr double kTypicalPrd = 0.05;
// The second pass weighs the figures themselves, the mean of each lead's PRDN:
// band PRDN plus kLinearFullShare of full-band PRDN (and worstLeadGuard).
constexpr double kLinearFullShare = 0.4;
constexpr double kPrdScale = 0.01;  // the PRD at which both passes weigh an error alike
constexpr double kLeastBandPrd = 0.001;
constexpr double kLeastFullPrd = 0.005;

// Lead `lead` of the twelve (0 to 7 stored, 8 to 11 III, aVR, aVL, aVF) in the stored leads.
void leadMix(int lead, double* mix) {
    std::fill(mix, mix + kStoredLeadCount, 0.0);
    if (lead < kStoredLeadCount) {
        mix[lead] = 1.0;
        return;
    }
    mix[0] = kLimbLeads[lead - kStoredLeadCount][0];
    mix[1] = kLimbLeads[lead - kStoredLeadCount][1];
}

// What an error of each of the twelve leads costs. First pass (`coded` null):
// each lead by the inverse of its own energy, as its squared PRD weighs it, a
// quiet lead's error as much as a loud one's relative to its size. Second pass,
// with what the first one left per lead (`coded`, twelve): the slope of the mean
// PRDN there. A PRD is sqrt(error / energy), so an error's energy weighs
// 1 / (2 energy PRD): a lead whose PRD is small already loses more by the same
// error, and a lead that keeps much error anyway (noise above 62.5 Hz, which the
// rhythm cannot carry) little, so rounding noise goes where it shows least in
// the figures.
// What the first pass weighs each of the twelve leads by: it depends on the
// signal alone, so it is found once per encode.
void weighJudgedLeads(EncoderWorkspace& w) {
    const IirFilter aboveRhythm = butterworthLowPass(8, 62.5, kSampleRate);
    for (int lead = 0; lead < kJudgedLeads; ++lead) {
        double mix[kStoredLeadCount];
        leadMix(lead, mix);
        const double* signal = w.signal[lead < kStoredLeadCount ? lead : 0];
        if (lead >= kStoredLeadCount) {
            for (int n = 0; n < kFullRateSamples; ++n) w.window[n] = mix[0] * w.signal[0][n] + mix[1] * w.signal[1][n];
            signal = w.window;
        }
        double* band = w.work;
        JudgedLeadWeight& weight = w.judgedWeights[lead];
        weight.energy = centredEnergy(signal);
        weight.band = bandWeightOf(signal, w);
        // A PRD grows with the square root of its error's energy: a lead that
        // keeps much error anyway (what it cannot carry above 62.5 Hz) loses
        // little full-band PRD by more rounding noise above the band, so its
        // full band counts for less.
        filtFilt(aboveRhythm, signal, band, kFullRateSamples, w.filter);
        double above = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n) above += (signal[n] - band[n]) * (signal[n] - band[n]);
        const double floorPrd = std::sqrt((above + kRoundingEnergy) / (weight.energy + kEnergyFloor));
        weight.full = kFullShare * std::min(1.0, kTypicalPrd / floorPrd) / (weight.energy + kEnergyFloor);
    }
    w.judgedWeighed = true;
}

RhythmCosts rhythmCosts(EncoderWorkspace& w, int quality, const LeadError* coded = nullptr) {
    RhythmCosts costs{};
    if (!w.judgedWeighed) weighJudgedLeads(w);
    for (int lead = 0; lead < kJudgedLeads; ++lead) {
        double mix[kStoredLeadCount];
        leadMix(lead, mix);
        const double full = w.judgedWeights[lead].energy;
        double bandWeight = w.judgedWeights[lead].band;
        double fullWeight = w.judgedWeights[lead].full;
        if (coded != nullptr) {
            // The rhythm's error and what no I and II could give of the input's lead.
            const LeadError missed{coded[lead].band + w.inconsistency[lead].band,
                                   coded[lead].full + w.inconsistency[lead].full};
            const double bandPrd = std::max(std::sqrt(missed.band * bandWeight), kLeastBandPrd);
            const double fullPrd = std::max(std::sqrt(missed.full / (full + kEnergyFloor)), kLeastFullPrd);
            bandWeight *= worstLeadGuard(bandPrd) * kPrdScale / bandPrd;
            fullWeight = kLinearFullShare * kPrdScale / fullPrd / (full + kEnergyFloor);
        }
        for (int i = 0; i < kStoredLeadCount; ++i)
            for (int j = 0; j < kStoredLeadCount; ++j) {
                costs.band[i][j] += bandWeight * mix[i] * mix[j];
                costs.full[i][j] += fullWeight * mix[i] * mix[j];
            }
    }
    costs.bit = kBitCostAtDefault * std::exp2((kDefaultQuality - quality) / 5.0);
    return costs;
}

// Each of the twelve leads by the inverse of its energy, as the figures weigh
// its error: the limb leads' errors are those of I and II combined.
void computeLeadWeights(EncoderWorkspace& w) {
    for (auto& row : w.leadWeights) std::fill(row, row + kStoredLeadCount, 0.0);
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        w.leadWeights[lead][lead] = 1.0 / (centredEnergy(w.signal[lead]) + kEnergyFloor);
    for (const auto& limb : kLimbLeads) {
        for (int n = 0; n < kFullRateSamples; ++n) w.window[n] = limb[0] * w.signal[0][n] + limb[1] * w.signal[1][n];
        const double weight = 1.0 / (centredEnergy(w.window) + kEnergyFloor);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) w.leadWeights[i][j] += weight * limb[i] * limb[j];
    }
}

WriterError codeRhythm(EncoderWorkspace& w, int quality, bool weighed, const RhythmPass& pass,
                       EncodedWaveforms& encoded) {
    const double* targets[kStoredLeadCount];
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        // What the decoder adds back is in the output already, at twice the half-rate scale.
        for (int n = 0; n < kFullRateSamples; ++n)
            w.target[lead][n] = w.signal[lead][n] - 0.5 * decodedSample(w, lead, n);
        targets[lead] = w.target[lead];
    }
    // Each value's range: its rows' output, the reference beats' share included,
    // stays within kHalfRateLimit (twice that at full rate, in 16 bits).
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        for (int m = 0; m < kQuarterRateSamples; ++m) {
            const ModelColumn& column = w.columns.column[m];
            double most = 0.0;
            double least = 0.0;
            for (int i = 0; i < column.count; ++i) {
                const double added = 0.5 * decodedSample(w, lead, column.first + i);
                most = std::max(most, added);
                least = std::min(least, added);
            }
            const auto lowest = static_cast<std::int32_t>(std::ceil((-kHalfRateLimit - least) / kCodedStep));
            const auto highest = static_cast<std::int32_t>(std::floor((kHalfRateLimit - most) / kCodedStep));
            w.rhythm.lowest[lead][m] = std::min(lowest, highest);
            w.rhythm.highest[lead][m] = std::max(lowest, highest);
        }
    if (!weighed) {
        roundRhythmLeads(targets, w.leadValues, w.rhythm);
    } else {
        codeRhythmLeads(targets, rhythmCosts(w, quality, nullptr), w.columns, pass.search, w.leadValues, w.rhythm,
                        false);
    }
    // The second time with each lead weighed by what the first left in it.
    if (weighed && pass.reweighed) {
        LeadError coded[kJudgedLeads];
        for (int lead = 0; lead < kJudgedLeads; ++lead) {
            double mix[kStoredLeadCount];
            leadMix(lead, mix);
            coded[lead] = mixedLeadError(w.rhythm, mix);
        }
        codeRhythmLeads(targets, rhythmCosts(w, quality, coded), w.columns, pass.search, w.leadValues, w.rhythm,
                        true);
    }
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const int count = countWithoutTrailingZeros(w.leadValues[lead], kQuarterRateSamples);
        const WriteResult result = encodeRunStream(w.leadValues[lead], count, kLeadRunLimit, kMaxLeadStreamLength,
                                                   encoded.leadStreams[lead], kMaxLeadStreamLength);
        if (result.error != WriterError::None) return result.error;
    }
    return WriterError::None;
}

// What the encoder minimises, on the record as `encoded` now decodes: the
// rhythm coder's weighted band and full-band errors of all twelve leads, and
// the bits of every stream at its price.
double decodedCost(EncoderWorkspace& w, const RhythmCosts& costs, const EncodedWaveforms& encoded) {
    if (!decodeThroughCore(encoded, true, w)) return -1.0;
    auto& error = w.decodedError;
    auto& band = w.decodedBandError;
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        double mean = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n) {
            error[lead][n] = 0.5 * decodedSample(w, lead, n) - w.signal[lead][n];
            mean += error[lead][n];
        }
        mean /= kFullRateSamples;
        for (int n = 0; n < kFullRateSamples; ++n) error[lead][n] -= mean;
        filtFilt(bandPassOfFigures(), error[lead], band[lead], kFullRateSamples, w.filter);
    }
    double cost = 0.0;
    for (int i = 0; i < kStoredLeadCount; ++i)
        for (int j = 0; j < kStoredLeadCount; ++j) {
            if (costs.band[i][j] == 0.0 && costs.full[i][j] == 0.0) continue;
            double full = 0.0;
            double inBand = 0.0;
            for (int n = 0; n < kFullRateSamples; ++n) {
                full += error[i][n] * error[j][n];
                inBand += band[i][n] * band[j][n];
            }
            cost += costs.full[i][j] * full + costs.band[i][j] * inBand;
        }
    double bytes = streamLengthOf(encoded.referenceStream);
    for (int lead = 0; lead < kStoredLeadCount; ++lead) bytes += streamLengthOf(encoded.leadStreams[lead]);
    return cost + costs.bit * 8.0 * bytes;
}

// With the rhythm coded, the reference beats are fitted again to what the
// record shows (the signal less the decoded rhythm), each beat's place chosen
// on that, and the rhythm coded again around them. The record that decodes
// with the lower cost is kept (where the first reference beats were exact
// already, the fit can only add the decoder's rounding).
WriterError refitToDecoded(EncoderWorkspace& w, int quality, const SearchEffort& effort, EncodedWaveforms& encoded) {
    // Both records are judged as the rhythm's second run weighs the leads, so
    // that a lead left far behind counts as much here as it did there.
    LeadError coded[kJudgedLeads];
    for (int lead = 0; lead < kJudgedLeads; ++lead) {
        double mix[kStoredLeadCount];
        leadMix(lead, mix);
        coded[lead] = mixedLeadError(w.rhythm, mix);
    }
    const RhythmCosts costs = rhythmCosts(w, quality, coded);
    const double before = decodedCost(w, costs, encoded);
    if (before < 0.0) return WriterError::BadSignal;
    const double* targets[kStoredLeadCount];
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        for (int n = 0; n < kFullRateSamples; ++n) {
            const double reinserted = w.signal[lead][n] - w.target[lead][n];
            const double rhythm = 0.5 * decodedSample(w, lead, n) - reinserted;
            w.target[lead][n] = w.signal[lead][n] - rhythm;
        }
        targets[lead] = w.target[lead];
    }
    w.earlier = encoded;
    std::copy(w.beats, w.beats + w.beatCount, w.earlierBeats);
    std::memcpy(w.earlierReferenceDecoded, w.referenceDecoded, sizeof w.referenceDecoded);
    fitToTargets(w, targets, effort.placesAgain, effort.shiftAgain);
    if (WriterError e = codeReferenceStream(w, encoded); e != WriterError::None) return e;
    fillBeatTable(w, encoded);
    if (!decodeThroughCore(encoded, false, w)) return WriterError::BadSignal;
    if (WriterError e = codeRhythm(w, quality, true, effort.again, encoded); e != WriterError::None) return e;
    const double after = decodedCost(w, costs, encoded);
    if (after < 0.0) return WriterError::BadSignal;
    if (after > before) {
        encoded = w.earlier;
        std::copy(w.earlierBeats, w.earlierBeats + w.beatCount, w.beats);
        std::memcpy(w.referenceDecoded, w.earlierReferenceDecoded, sizeof w.referenceDecoded);
    }
    return WriterError::None;
}

std::uint16_t medianInterval(const EncoderWorkspace& w) {
    double intervals[kMaxDetectedBeats];
    int count = 0;
    for (int i = 1; i < w.beatCount; ++i)
        if (w.beats[i].kind == kKindReinserted && w.beats[i - 1].kind == kKindReinserted)
            intervals[count++] = w.beats[i].position - w.beats[i - 1].position;
    if (count == 0) return 0;
    return static_cast<std::uint16_t>(std::round(quantileInPlace(intervals, count, 0.5)));
}

void fillGroup0(const EncoderWorkspace& w, const EncoderOptions& options, EncodedWaveforms& encoded) {
    if (options.useGivenGroup0) {
        encoded.group0 = options.group0;
        return;
    }
    // The reference beats at full rate, each sample pair a quarter of the way to
    // its neighbours: near enough to the decoder's filter for finding the waves,
    // and independent of whether its up-sampling had memory.
    std::int16_t references[kStoredLeadCount][kFullReferenceLength];
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const std::int16_t* half = w.referenceDecoded[lead];
        for (int k = 0; k < kReferenceLength; ++k) {
            const int before = half[std::max(k - 1, 0)];
            const int after = half[std::min(k + 1, kReferenceLength - 1)];
            references[lead][2 * k] = static_cast<std::int16_t>((3 * half[k] + before) / 4);
            references[lead][2 * k + 1] = static_cast<std::int16_t>((3 * half[k] + after) / 4);
        }
    }
    encoded.group0 = options.group0;
    encoded.group0.span = medianInterval(w);
    const BeatPoints points = delineateReferenceBeats(references, kStoredLeadCount, 2 * encoded.group0.span);
    encoded.group0.point1 = static_cast<std::uint16_t>(points.pOnset);
    encoded.group0.point2 = static_cast<std::uint16_t>(points.pOffset);
    encoded.group0.point3 = static_cast<std::uint16_t>(points.qrsOnset);
    encoded.group0.point4 = static_cast<std::uint16_t>(points.qrsOffset);
    encoded.group0.point5 = static_cast<std::uint16_t>(points.tOffset);
}

WriterError encodeWith(EncoderWorkspace& w, const StoredLeads& leads, const EncoderOptions& options,
                       EncodedWaveforms& encoded) {
    const SearchEffort effort = searchEffort(options.effortGiven ? options.effort : kDefaultEffort);
    w.refit.splitSums = effort.first.search.quick;
    w.fit.iterationLimit = effort.fitSteps;
    w.rhythm.fit.iterationLimit = effort.fitSteps;
    prepareSignals(leads, effort, w, encoded);
    findBeats(w);
    prepareHalfRate(w);
    computeLeadWeights(w);
    if (WriterError e = codeReference(w, effort, encoded); e != WriterError::None) return e;
    fillBeatTable(w, encoded);
    // The reference beats alone, through the real decoder: exactly what it will add back.
    if (!decodeThroughCore(encoded, false, w)) return WriterError::BadSignal;
    computeModelColumns(w.columns, w.filter,
                        !effort.weighedSearch       ? ColumnDetail::ShapesOnly
                        : effort.first.search.quick ? ColumnDetail::Near
                                                    : ColumnDetail::Exact);
    const int quality = options.quality == 0 ? kDefaultQuality : options.quality;
    if (WriterError e = codeRhythm(w, quality, effort.weighedSearch, effort.first, encoded); e != WriterError::None)
        return e;
    if (effort.closedLoop)
        if (WriterError e = refitToDecoded(w, quality, effort, encoded); e != WriterError::None) return e;
    fillGroup0(w, options, encoded);
    return WriterError::None;
}

}  // namespace

std::int32_t streamLengthOf(const std::uint8_t* stream) { return loadBe16(stream); }

WriterError encodeWaveforms(const StoredLeads& leads, const EncoderOptions& options, EncodedWaveforms& encoded) {
    if (options.quality != 0 && (options.quality < kMinQuality || options.quality > kMaxQuality))
        return WriterError::ValueOutOfRange;
    if (options.effortGiven && (options.effort < kLeastEffort || options.effort > kMostEffort))
        return WriterError::ValueOutOfRange;
    platform::ScratchBlock block = platform::takeScratch(sizeof(EncoderWorkspace));
    if (block.bytes == nullptr) return WriterError::OutOfMemory;
    // A zero-filled block holds a valid workspace: every member is a plain number.
    auto* workspace = reinterpret_cast<EncoderWorkspace*>(block.bytes);
    const WriterError error = encodeWith(*workspace, leads, options, encoded);
    platform::releaseScratch(block);
    return error;
}

void useEncodedWaveforms(const EncodedWaveforms& encoded, WaveSection& section) {
    section.group0 = encoded.group0;
    section.beatCount = encoded.beatCount;
    std::copy(encoded.beats, encoded.beats + encoded.beatCount, section.beats);
    section.referenceStream = {encoded.referenceStream, streamLengthOf(encoded.referenceStream)};
    for (int k = 0; k < kStoredLeadCount; ++k)
        section.leadStreams[k] = {encoded.leadStreams[k], streamLengthOf(encoded.leadStreams[k])};
}

}  // namespace ecgplug::writer
