/*
 * Finds, for each lead, the one beat shape that best explains the half-rate signal when it is laid
 * down again at the beats marked as re-inserted, and codes such a shape as small integers. Fitting
 * alternates between two steps: a least-squares solution for the shapes with the beats' places
 * held fixed, then a search for better places with the shapes held fixed. Windows, matrix and
 * factor live in the caller's scratch and are rebuilt for each fit. Coding is separate and works
 * on one finished shape.
 */
#include "reference_beats.h"

#include <algorithm>
#include <cmath>

#include "signal_tools.h"

namespace ecgplug::writer {

namespace {

constexpr int kIterations = 3;
constexpr double kOutsideWindowWeight = 0.02;  // rows of no beat count a little
// These two spans match the literal 60 and 30 in reinsertionWindows, which end a window before the
// next beat and start one after a beat of another kind. Change them together.
constexpr int kOtherBefore = 60;  // half-rate rows around a beat of another kind that belong to it
constexpr int kOtherAfter = 30;
// Added to the whole diagonal, so a reference sample that no row reaches still has an equation,
// with the solution 0, instead of a division by zero.
constexpr double kRidge = 1e-3;
constexpr int kQrsRowsBefore = 25;  // half-rate rows of the QRS match, around the detected position
constexpr int kQrsRowsAfter = 35;
// Twice this is 32000, which still fits a signed 16-bit value. It is a multiple of 4, so the
// rounding in codeReferenceBeat cannot go past it.
constexpr double kReferenceLimit = 16000.0;
constexpr double kNoiseFloor = 0.5;  // half-rate units  // half-rate units; the doubled rhythm stays in 16 bits

// Repeats the first or last reference sample beyond the ends, so any t may be asked for.
int clampT(int t) { return std::clamp(t, 0, kReferenceLength - 1); }

// The phase filter as weights on reference samples t-1, t, t+1.
void phaseWeights(int phase, double* w) {
    // The weights of each phase sum to 1, so a level passes unchanged. Phase 0 reads half a sample
    // later, 1 a quarter earlier, 3 a quarter later and 2 exactly at t; 4 equals 0, which is why
    // the search stops at 3.
    w[0] = w[1] = w[2] = 0.0;
    switch (phase) {
        case 0:
        case 4: w[1] = 0.5; w[2] = 0.5; break;
        case 1: w[1] = 0.75; w[0] = 0.25; break;
        case 3: w[1] = 0.75; w[2] = 0.25; break;
        default: w[1] = 1.0; break;
    }
}

// Stores the symmetric matrix by diagonals: band[d][i] is M[i][i + d]. The distance must not
// exceed 2, which holds because one row touches only three neighbouring samples.
void addToBand(ReferenceScratch& s, int i, int j, double value) {
    const int lo = std::min(i, j);
    const int d = std::abs(i - j);
    s.band[d][lo] += value;
}

// Solves M x = rhs directly: M is positive definite (the ridge sees to that)
// with bandwidth 2, so its Cholesky factor has bandwidth 2 as well.
void solveBand(ReferenceScratch& s, double* x) {
    double (&factor)[3][kReferenceLength] = s.factor;  // factor[d][i] = L[i][i - d]
    // Rows go upwards because each needs the factors of the two rows before it. Here far is L[i][i
    // - 2] and near is L[i][i - 1].
    for (int i = 0; i < kReferenceLength; ++i) {
        const double far = i >= 2 ? s.band[2][i - 2] / factor[0][i - 2] : 0.0;
        double near = 0.0;
        if (i >= 1) near = (s.band[1][i - 1] - (i >= 2 ? far * factor[1][i - 1] : 0.0)) / factor[0][i - 1];
        factor[2][i] = far;
        factor[1][i] = near;
        // The lower bound keeps rounding from putting a negative number under the root or a zero
        // in the later divisions.
        factor[0][i] = std::sqrt(std::max(s.band[0][i] - far * far - near * near, 1e-300));
    }
    // Forward step: solves L y = rhs and leaves y in x.
    for (int i = 0; i < kReferenceLength; ++i) {
        double v = s.rhs[i];
        if (i >= 1) v -= factor[1][i] * x[i - 1];
        if (i >= 2) v -= factor[2][i] * x[i - 2];
        x[i] = v / factor[0][i];
    }
    // Backward step with the transposed factor, in place: x[i] still holds y while the entries
    // after it are final, so the order must be descending.
    for (int i = kReferenceLength - 1; i >= 0; --i) {
        double v = x[i];
        if (i + 1 < kReferenceLength) v -= factor[1][i + 1] * x[i + 1];
        if (i + 2 < kReferenceLength) v -= factor[2][i + 2] * x[i + 2];
        x[i] = v / factor[0][i];
    }
}

// Rows that belong to some beat: a re-inserted beat's window, or the stretch
// around a beat of another kind that its neighbours' windows leave to it.
void markOwnedRows(const TableBeat* beats, int beatCount, ReferenceScratch& s) {
    std::fill(s.owned, s.owned + kHalfRateSamples, false);
    for (int k = 0; k < beatCount; ++k) {
        const int first = beats[k].kind == kKindReinserted ? s.windowStart[k] : beats[k].position - kOtherBefore;
        const int last = beats[k].kind == kKindReinserted ? s.windowEnd[k] : beats[k].position + kOtherAfter;
        // The last row is exclusive. A beat of another kind at 400 owns rows 340 to 429.
        for (int r = std::max(0, first); r < std::min(kHalfRateSamples, last); ++r) s.owned[r] = true;
    }
}

void fitOnce(const double* const* signals, int leadCount, const TableBeat* beats, int beatCount,
             double (*references)[kReferenceLength], ReferenceScratch& s) {
    // Windows follow the current positions, which the search may have moved, and must exist before
    // the rows can be marked.
    reinsertionWindows(beats, beatCount, kHalfRateSamples, s.windowStart, s.windowEnd);
    markOwnedRows(beats, beatCount, s);
    for (int lead = 0; lead < leadCount; ++lead) {
        for (auto& diagonal : s.band) std::fill(diagonal, diagonal + kReferenceLength, 0.0);
        std::fill(s.rhs, s.rhs + kReferenceLength, 0.0);
        for (int t = 0; t < kReferenceLength; ++t) s.band[0][t] = kRidge;
        for (int k = 0; k < beatCount; ++k) {
            if (beats[k].kind != kKindReinserted) continue;
            double w[3];
            phaseWeights(beats[k].phase, w);
            const int p = beats[k].position;
            for (int t = 0; t < kReferenceLength; ++t) {
                // Lines up the reference's fiducial sample with the beat's position.
                const int r = p + t - kReferenceFiducial;
                if (r < 0 || r >= kHalfRateSamples) continue;
                // A beat's own window counts fully; rows of no beat a little (the
                // reference beat's shape beyond its window); another beat's rows not.
                const bool own = r >= s.windowStart[k] && r < s.windowEnd[k];
                const double weight = own ? 1.0 : (s.owned[r] ? 0.0 : kOutsideWindowWeight);
                if (weight == 0.0) continue;
                for (int a = 0; a < 3; ++a) {
                    if (w[a] == 0.0) continue;
                    // At the ends two of the three weights fall on one sample. Both orders of that
                    // pair then reach the diagonal, which gives the square of their sum, as it
                    // should be.
                    const int ta = clampT(t - 1 + a);
                    s.rhs[ta] += weight * w[a] * signals[lead][r];
                    for (int b = 0; b < 3; ++b) {
                        const int tb = clampT(t - 1 + b);
                        // One slot holds M[i][j] and M[j][i]: count each pair once.
                        if (w[b] != 0.0 && ta <= tb) addToBand(s, ta, tb, weight * w[a] * w[b]);
                    }
                }
            }
        }
        solveBand(s, references[lead]);
    }
}

// Weighted squared error between the placed reference and the signal. The rows hang on the anchor
// and not on the tried position, so all candidates for a beat are judged on the same rows, at most
// 61.
double qrsMismatch(const double* const* signals, int leadCount, const double* leadWeights,
                   const double (*references)[kReferenceLength], int anchor, int position, int phase) {
    double sum = 0.0;
    for (int r = std::max(0, anchor - kQrsRowsBefore); r <= std::min(kHalfRateSamples - 1, anchor + kQrsRowsAfter); ++r)
        for (int lead = 0; lead < leadCount; ++lead) {
            const double d = phaseFiltered(references[lead], kReferenceFiducial + r - position, phase) - signals[lead][r];
            sum += leadWeights[lead] * d * d;
        }
    return sum;
}

// Tries up to 12 places per beat: three positions around the anchor, four phases each. On a tie
// the first one tried wins.
void choosePlaces(const double* const* signals, int leadCount, const double* leadWeights, TableBeat* beats,
                  const int* anchors, int beatCount, const double (*references)[kReferenceLength]) {
    for (int k = 0; k < beatCount; ++k) {
        if (beats[k].kind != kKindReinserted) continue;
        const int lowest = k > 0 ? beats[k - 1].position + 1 : 0;
        // The next beat can move back to its anchor - 1 at the earliest, so stopping at anchor - 2
        // keeps the positions increasing.
        const int highest = k + 1 < beatCount ? anchors[k + 1] - 2 : kHalfRateSamples - 1;
        // Mismatches are sums of squares, so a negative value can mean that nothing has been tried
        // yet.
        double best = -1.0;
        for (int position = anchors[k] - 1; position <= anchors[k] + 1; ++position) {
            if (position < lowest || position > highest) continue;
            for (int phase = 0; phase <= 3; ++phase) {
                const double mismatch =
                    qrsMismatch(signals, leadCount, leadWeights, references, anchors[k], position, phase);
                if (best < 0.0 || mismatch < best) {
                    best = mismatch;
                    beats[k].position = position;
                    beats[k].phase = phase;
                }
            }
        }
    }
}

}  // namespace

// Gives each re-inserted beat a half-open window with even bounds that overlaps no other. With
// beats at 500 and 620 the first gets 376 to 560, and the second starts at 560.
void reinsertionWindows(const TableBeat* beats, int count, int rowCount, int* start, int* end) {
    int limit = 0;
    for (int k = 0; k < count; ++k) {
        const int p = beats[k].position;
        start[k] = end[k] = 0;
        if (beats[k].kind != kKindReinserted) {
            // A beat of another kind keeps an empty window, and the next window may not start
            // within 30 rows after it.
            limit = p + 30;
            continue;
        }
        // The extra 60 cancels the subtraction below, so the last beat may reach rowCount. Close
        // to the end, p + 30 can still pass it, and the users of the windows clip.
        const int next = k + 1 < count ? beats[k + 1].position : rowCount + 60;
        int first = std::max(limit, p - 124);
        // Rounds the start up and the end down, so neither crosses its limit.
        first = (first + 1) & ~1;
        int last = std::max(p + 30, std::min(p + 174, next - 60));
        last &= ~1;
        start[k] = first;
        end[k] = last;
        limit = last;
    }
}

double phaseFiltered(const double* reference, int t, int phase) {
    double w[3];
    phaseWeights(phase, w);
    return w[0] * reference[clampT(t - 1)] + w[1] * reference[clampT(t)] + w[2] * reference[clampT(t + 1)];
}

// Updates position and phase in beats and writes the shapes to references. The local arrays are
// fixed: at most kMaxDetectedBeats beats and kMaxReferenceLeads leads.
void fitReferenceBeats(const double* const* signals, const double* const* baselines, int leadCount, TableBeat* beats,
                       int beatCount, double (*references)[kReferenceLength], ReferenceScratch& s) {
    int anchors[kMaxDetectedBeats];
    // Kept from before the first move, so that repeated searches cannot carry a beat more than one
    // row from where it was detected.
    for (int k = 0; k < beatCount; ++k) anchors[k] = beats[k].position;
    const double* centred[kMaxReferenceLeads] = {};
    for (int lead = 0; lead < leadCount; ++lead) {
        for (int r = 0; r < kHalfRateSamples; ++r) s.centred[lead][r] = signals[lead][r] - baselines[lead][r];
        centred[lead] = s.centred[lead];
        std::fill(references[lead], references[lead] + kReferenceLength, 0.0);
    }
    double weights[kMaxReferenceLeads] = {};
    noiseWeights(centred, leadCount, kHalfRateSamples, kNoiseFloor, weights, s.work);
    // Squared because the mismatch sums squared differences.
    for (int lead = 0; lead < leadCount; ++lead) weights[lead] *= weights[lead];
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        fitOnce(centred, leadCount, beats, beatCount, references, s);
        choosePlaces(centred, leadCount, weights, beats, anchors, beatCount, references);
    }
    // The last search may have moved beats, so the shapes are fitted once more to the final
    // places.
    fitOnce(centred, leadCount, beats, beatCount, references, s);
}

// Codes each sample as its departure from a straight line through the two decoded before it.
// Values 10, 21, 30 become targets 12, 20, 32; the third is predicted as 28, so the codes are 3,
// 5, 1.
void codeReferenceBeat(const double* reference, std::int32_t* coded, std::int16_t* decoded) {
    auto target = [&](int t) {
        const double value = std::clamp(reference[t], -kReferenceLimit, kReferenceLimit);
        return 4 * static_cast<std::int32_t>(std::round(value / 4.0));
    };
    for (int t = 0; t < kReferenceLength; ++t) {
        const std::int32_t want = target(t);
        std::int32_t predicted = 0;
        if (t >= 2) predicted = 2 * decoded[t - 1] - decoded[t - 2];
        // The decoder adds in 16 bits, so any multiple of 4 is one coded value away.
        const std::int16_t step = static_cast<std::int16_t>(want - predicted);
        // The division is exact, as targets and predictions are multiples of 4. After -16000 and
        // 16000 the prediction is 48000; a target of -16000 gives -64000, which wraps to 1536,
        // code 384, and decodes to -16000 again.
        coded[t] = step / 4;
        // Predicting from decoded values, as a decoder must, keeps rounding errors from adding up.
        decoded[t] = static_cast<std::int16_t>(predicted + 4 * coded[t]);
    }
}

}  // namespace ecgplug::writer
