/*
 * Searches in two stages, with PlaceScratch holding the working state. An optional common shift
 * tries five offsets for the whole table and may replace both beats and references; after that,
 * re-inserted beats are moved one at a time. The second stage relies on s.predicted, s.beats and
 * the windows describing the same placement: choosePlace takes the shares around a beat out of
 * s.predicted, scores up to twelve candidates on top of what remains, and puts the winner back. So
 * predictAll has to run before the first choosePlace, and each choosePlace must leave the three in
 * step for the next.
 */
#include "beat_places.h"

#include <algorithm>

namespace ecgplug::writer {

namespace {

constexpr int kFarthestBefore = 2 * (kReferenceFiducial + 2) + 8;  // full-rate samples a share reaches
constexpr int kFarthestAfter = 2 * (kReferenceLength - kReferenceFiducial + 2) + 8;

struct Region {
    int first;
    int last;  // one past
};

// The taps of sample i of s.share that weigh anything, in order, with the
// reference samples they read: found once for all the leads.
struct SampleTaps {
    int count;
    int index[kShareTaps];
    double weight[kShareTaps];
};

SampleTaps tapsAt(int i, const PlaceScratch& s) {
    SampleTaps taps;
    taps.count = 0;
    for (int a = 0; a < kShareTaps; ++a)
        if (s.share.weight[i][a] != 0.0) {
            taps.index[taps.count] = s.share.baseIndex[i] + a;
            taps.weight[taps.count++] = s.share.weight[i][a];
        }
    return taps;
}

// Re-inserted beat k's share (windows in s) at a full-rate sample whose taps are `taps`.
double shareAt(const double* reference, const SampleTaps& taps) {
    double sum = 0.0;
    for (int t = 0; t < taps.count; ++t) sum += taps.weight[t] * reference[taps.index[t]];
    return sum;
}

// Adds `sign` times re-inserted beat k's share (windows in s) to `out` inside `region`.
void addShare(const TableBeat* beats, int k, const double (*references)[kReferenceLength], double sign,
              Region region, double (*out)[kFullRateSamples], PlaceScratch& s) {
    if (beats[k].kind != kKindReinserted) return;
    // beatShare overwrites s.share, which holds one beat at a time, so this share must be used up
    // before the next call. The windows for the current positions have to be in s already.
    beatShare(beats[k].position, beats[k].phase, s.windowStart[k], s.windowEnd[k], kHalfRateSamples, s.share);
    const int first = std::max(region.first, s.share.firstSample);
    const int last = std::min(region.last, s.share.firstSample + s.share.samples);
    for (int n = first; n < last; ++n) {
        const SampleTaps taps = tapsAt(n - s.share.firstSample, s);
        for (int lead = 0; lead < kPlaceLeads; ++lead) out[lead][n] += sign * shareAt(references[lead], taps);
    }
}

// Beat k's share kept aside, as addShare would add it inside `region`.
struct KeptShare {
    int firstSample;
    int samples;  // 0 when the beat adds nothing
};

KeptShare keepShare(const TableBeat* beats, int k, const double (*references)[kReferenceLength], Region region,
                    double (*kept)[kMaxShareSamples], PlaceScratch& s) {
    if (beats[k].kind != kKindReinserted) return {0, 0};
    beatShare(beats[k].position, beats[k].phase, s.windowStart[k], s.windowEnd[k], kHalfRateSamples, s.share);
    // The share is stored from index 0 up, not at its place in the recording; the returned
    // firstSample says where index 0 belongs.
    const int first = std::max(region.first, s.share.firstSample);
    const int last = std::min(region.last, s.share.firstSample + s.share.samples);
    for (int n = first; n < last; ++n) {
        const SampleTaps taps = tapsAt(n - s.share.firstSample, s);
        for (int lead = 0; lead < kPlaceLeads; ++lead) kept[lead][n - first] = shareAt(references[lead], taps);
    }
    return {first, std::max(0, last - first)};
}

// Sums e'We over the region, e being the leads' errors at one sample. With errors 2 and 1 in two
// leads, weights 1 on the diagonal and 0.5 between them, the rows are 2.5 and 2, so the sample
// adds 2 x 2.5 + 1 x 2 = 7.
double weightedError(const double* const* targets, const double (*weights)[kPlaceLeads],
                     const double (*output)[kFullRateSamples], Region region) {
    // Most weights are 0 (only I and II are coupled); a zero term adds nothing
    // to a row's sum, which starts at +0 and so never is -0: they are left out.
    int terms[kPlaceLeads] = {};
    int columns[kPlaceLeads][kPlaceLeads];
    double values[kPlaceLeads][kPlaceLeads];
    for (int a = 0; a < kPlaceLeads; ++a)
        for (int b = 0; b < kPlaceLeads; ++b)
            if (weights[a][b] != 0.0) {
                columns[a][terms[a]] = b;
                values[a][terms[a]++] = weights[a][b];
            }
    double sum = 0.0;
    double e[kPlaceLeads];
    for (int n = region.first; n < region.last; ++n) {
        for (int lead = 0; lead < kPlaceLeads; ++lead) e[lead] = targets[lead][n] - output[lead][n];
        for (int a = 0; a < kPlaceLeads; ++a) {
            double row = 0.0;
            for (int t = 0; t < terms[a]; ++t) row += values[a][t] * e[columns[a][t]];
            sum += e[a] * row;
        }
    }
    return sum;
}

// At either end of the table k stands in for the neighbour it lacks. As k itself may move by a
// row, the extra row on each side is needed there.
Region regionOf(const TableBeat* beats, int beatCount, int k) {
    const int before = beats[std::max(0, k - 1)].position;
    const int after = beats[std::min(beatCount - 1, k + 1)].position;
    return {std::max(0, 2 * (before - 1) - kFarthestBefore),
            std::min(kFullRateSamples, 2 * (after + 1) + kFarthestAfter)};
}

void copyRegion(const double (*from)[kFullRateSamples], double (*to)[kFullRateSamples], Region region) {
    for (int lead = 0; lead < kPlaceLeads; ++lead)
        std::copy(from[lead] + region.first, from[lead] + region.last, to[lead] + region.first);
}

// The output of beats k-1 to k+1 (as s.beats and its windows stand) on top of s.base, into s.trial.
void placeNeighbours(int beatCount, int k, const double (*references)[kReferenceLength], Region region,
                     PlaceScratch& s) {
    copyRegion(s.base, s.trial, region);
    for (int j = std::max(0, k - 1); j <= std::min(beatCount - 1, k + 1); ++j)
        addShare(s.beats, j, references, 1.0, region, s.trial, s);
}

// On entry s.predicted must hold the shares of s.beats as cut by the windows in s, or the
// subtraction below would remove something other than what was added.
void choosePlace(const double* const* targets, const double (*weights)[kPlaceLeads], int beatCount, int k,
                 const double (*references)[kReferenceLength], PlaceScratch& s) {
    const Region region = regionOf(s.beats, beatCount, k);
    copyRegion(s.predicted, s.base, region);
    for (int j = std::max(0, k - 1); j <= std::min(beatCount - 1, k + 1); ++j)
        addShare(s.beats, j, references, -1.0, region, s.base, s);
    const TableBeat original = s.beats[k];
    TableBeat best = original;
    double bestError = -1.0;
    // Positions stay strictly increasing: with neighbours at rows 100 and 102, a beat at 101 can
    // change only its phase.
    const int lowest = k > 0 ? s.beats[k - 1].position + 1 : 0;
    const int highest = k + 1 < beatCount ? s.beats[k + 1].position - 1 : kHalfRateSamples - 1;
    for (int position = original.position - 1; position <= original.position + 1; ++position) {
        if (position < lowest || position > highest) continue;
        // The windows, and so the neighbours' shares, depend on the position alone:
        // what placeNeighbours adds, in its order, with the neighbours' part done once.
        s.beats[k] = TableBeat{position, kKindReinserted, 0};
        reinsertionWindows(s.beats, beatCount, kHalfRateSamples, s.windowStart, s.windowEnd);
        copyRegion(s.base, s.withBefore, region);
        if (k > 0) addShare(s.beats, k - 1, references, 1.0, region, s.withBefore, s);
        // Kept aside rather than added to withBefore, because beat k's share comes between the two
        // and sums of doubles depend on their order.
        const KeptShare after =
            k + 1 < beatCount ? keepShare(s.beats, k + 1, references, region, s.after, s) : KeptShare{0, 0};
        for (int phase = 0; phase <= 3; ++phase) {
            s.beats[k] = TableBeat{position, kKindReinserted, phase};
            copyRegion(s.withBefore, s.trial, region);
            addShare(s.beats, k, references, 1.0, region, s.trial, s);
            for (int i = 0; i < after.samples; ++i)
                for (int lead = 0; lead < kPlaceLeads; ++lead)
                    s.trial[lead][after.firstSample + i] += s.after[lead][i];
            const double error = weightedError(targets, weights, s.trial, region);
            // A negative bestError means nothing has been scored yet. On a tie the earlier
            // candidate stays: the lower position, then the lower phase.
            if (bestError < 0.0 || error < bestError) {
                bestError = error;
                best = s.beats[k];
            }
        }
    }
    s.beats[k] = best;
    // The windows still belong to the last position tried, which need not be the winner's, so they
    // are worked out again before the shares are added.
    reinsertionWindows(s.beats, beatCount, kHalfRateSamples, s.windowStart, s.windowEnd);
    placeNeighbours(beatCount, k, references, region, s);
    copyRegion(s.trial, s.predicted, region);
}

// Also sets the windows for s.beats, which later addShare calls read.
void predictAll(int beatCount, const double (*references)[kReferenceLength], PlaceScratch& s) {
    for (auto& lead : s.predicted) std::fill(lead, lead + kFullRateSamples, 0.0);
    reinsertionWindows(s.beats, beatCount, kHalfRateSamples, s.windowStart, s.windowEnd);
    for (int k = 0; k < beatCount; ++k) addShare(s.beats, k, references, 1.0, {0, kFullRateSamples}, s.predicted, s);
}

// A beat's place in quarter rows: the phase filters move the reference beat
// by -2 (phase 0, half a row), +1 (phase 1), 0 (phase 2) and -1 (phase 3).
constexpr int kPhaseQuarters[4] = {-2, 1, 0, -1};
// The inverse of kPhaseQuarters modulo 4: phase 0 moves by -2, which leaves remainder 2, so entry
// 2 is 0.
constexpr int kPhaseOfRemainder[4] = {2, 1, 0, 3};  // by quarter place modulo 4

// `beat` moved by `quarters`; false when that leaves the rows.
bool shiftedBeat(const TableBeat& beat, int quarters, TableBeat& out) {
    out = beat;
    if (beat.kind != kKindReinserted) return true;
    // Position 100 with phase 1 is quarter place 401; moved by +1 it is 402, remainder 2, which
    // gives phase 0 and position (402 + 2) / 4 = 101.
    const int place = 4 * beat.position + kPhaseQuarters[beat.phase & 3] + quarters;
    // A C++ remainder takes the sign of the dividend: place -2 gives -2, and adding 4 makes it 2,
    // a valid index.
    const int remainder = ((place % 4) + 4) % 4;
    out.phase = kPhaseOfRemainder[remainder];
    // The division is exact, because the phase was picked to leave the same remainder as place, so
    // a negative value is not rounded towards zero.
    out.position = (place - kPhaseQuarters[out.phase]) / 4;
    return out.position >= 0 && out.position < kHalfRateSamples;
}

// Each shift starts from the caller's beats and references, so the trials do not build on one
// another. Shift 0 gives the same places back but still has its references fitted again, so
// references may change even when no beat moves.
void chooseCommonShift(const double* const* targets, const double (*weights)[kPlaceLeads], TableBeat* beats,
                       int beatCount, double (*references)[kReferenceLength], PlaceScratch& s, RefitScratch& refit) {
    double bestError = -1.0;
    for (int quarters = -2; quarters <= 2; ++quarters) {
        bool fits = true;
        for (int k = 0; k < beatCount && fits; ++k) fits = shiftedBeat(beats[k], quarters, s.beats[k]);
        // A shift can bring two beats to the same row: row 10 phase 1 and row 11 phase 0, moved by
        // +1, become row 11 phase 0 and row 11 phase 3. Such a shift is skipped.
        for (int k = 1; k < beatCount && fits; ++k) fits = s.beats[k].position > s.beats[k - 1].position;
        if (!fits) continue;
        for (int lead = 0; lead < kPlaceLeads; ++lead)
            std::copy(references[lead], references[lead] + kReferenceLength, s.references[lead]);
        refitReferenceBeats(targets, kPlaceLeads, s.beats, beatCount, s.references, refit);
        predictAll(beatCount, s.references, s);
        const double error = weightedError(targets, weights, s.predicted, {0, kFullRateSamples});
        if (bestError < 0.0 || error < bestError) {
            bestError = error;
            std::copy(s.beats, s.beats + beatCount, s.shifted);
            for (int lead = 0; lead < kPlaceLeads; ++lead)
                std::copy(s.references[lead], s.references[lead] + kReferenceLength, s.bestReferences[lead]);
        }
    }
    // No shift fitted: beats and references stay as the caller gave them.
    if (bestError < 0.0) return;
    std::copy(s.shifted, s.shifted + beatCount, beats);
    for (int lead = 0; lead < kPlaceLeads; ++lead)
        std::copy(s.bestReferences[lead], s.bestReferences[lead] + kReferenceLength, references[lead]);
}

}  // namespace

void chooseBeatPlaces(const double* const* targets, const double (*weights)[kPlaceLeads], TableBeat* beats,
                      int beatCount, double (*references)[kReferenceLength], PlaceScratch& s, RefitScratch& refit,
                      bool commonShift) {
    if (beatCount == 0) return;
    if (commonShift) chooseCommonShift(targets, weights, beats, beatCount, references, s, refit);
    std::copy(beats, beats + beatCount, s.beats);
    // After a common shift, s.predicted and the windows are those of the last shift fitted, not
    // necessarily the chosen one, so both are rebuilt here.
    predictAll(beatCount, references, s);
    for (int k = 0; k < beatCount; ++k)
        if (s.beats[k].kind == kKindReinserted) choosePlace(targets, weights, beatCount, k, references, s);
    for (int k = 0; k < beatCount; ++k) {
        beats[k].position = s.beats[k].position;
        beats[k].phase = s.beats[k].phase;
    }
}

}  // namespace ecgplug::writer
