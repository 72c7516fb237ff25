#include "fidelity_ceiling.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "writer/band_filter.h"
#include "writer/fit_model.h"

namespace fidelity {

namespace {

using ecgplug::writer::FitModel;

constexpr int kLimbLeads = 6;
// The limb leads in I and II as the decoder derives them.
constexpr double kMix[kLimbLeads][2] = {{1, 0}, {0, 1}, {-1, 1}, {-0.5, -0.5}, {1, -0.5}, {-0.5, 1}};
// A fixed number of rounds with no convergence test. The first uses plain 1 / energy weights, and
// the later ones use the PRDN reached in the round before.
constexpr int kReweightings = 4;

Lead filtered(const ecgplug::writer::IirFilter& filter, const Lead& x) {
    auto scratch = std::make_unique<ecgplug::writer::FiltFiltScratch>();
    Lead y(x.size());
    ecgplug::writer::filtFilt(filter, x.data(), y.data(), static_cast<int>(x.size()), *scratch);
    return y;
}

// Taken about the mean, so a constant offset in a lead does not lower its weight in the joint fit.
double centredEnergy(const Lead& x) {
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    double sum = 0.0;
    for (double v : x) sum += (v - mean) * (v - mean);
    return sum;
}

// The rhythm through the decoder's chain that fits `target` best.
Lead bestRhythm(const Lead& target) {
    auto scratch = std::make_unique<ecgplug::writer::FitScratch>();
    std::vector<double> values(ecgplug::writer::kQuarterRateSamples, 0.0);
    // Fits the quarter-rate values to the target, then runs them forward again, so callers get the
    // reachable signal and not its parameters. The values stay real numbers and are not rounded to
    // stored units, which keeps rounding loss out of the ceiling.
    ecgplug::writer::fitModel(FitModel::QuarterRate, target.data(), values.data(), *scratch);
    Lead out(kSamples);
    ecgplug::writer::applyModel(FitModel::QuarterRate, values.data(), out.data());
    return out;
}

// Per sample, the two signals (I, II) whose derived limb leads come nearest to
// `targets` under `weights`: M^-1 sum_k w_k m_k t_k, M = sum_k w_k m_k m_k^T.
void jointTargets(const std::vector<Lead>& targets, const double* weights, Lead& first, Lead& second) {
    // M is the same for every sample, so it is built and its determinant taken once. With all
    // weights at 1 it is 3.5 on the diagonal and -1.75 off it, with determinant 12.25 - 3.0625 =
    // 9.1875.
    double m[2][2] = {};
    for (int k = 0; k < kLimbLeads; ++k)
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) m[a][b] += weights[k] * kMix[k][a] * kMix[k][b];
    // The determinant is positive as long as two limb leads have a positive weight, since no two
    // rows of kMix are multiples of each other. With fewer than two there is no unique answer to
    // divide out.
    const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    first.assign(kSamples, 0.0);
    second.assign(kSamples, 0.0);
    for (int n = 0; n < kSamples; ++n) {
        double r0 = 0.0;
        double r1 = 0.0;
        for (int k = 0; k < kLimbLeads; ++k) {
            r0 += weights[k] * kMix[k][0] * targets[static_cast<std::size_t>(k)][static_cast<std::size_t>(n)];
            r1 += weights[k] * kMix[k][1] * targets[static_cast<std::size_t>(k)][static_cast<std::size_t>(n)];
        }
        first[static_cast<std::size_t>(n)] = (m[1][1] * r0 - m[0][1] * r1) / det;
        second[static_cast<std::size_t>(n)] = (m[0][0] * r1 - m[1][0] * r0) / det;
    }
}

Lead mixed(int k, const Lead& first, const Lead& second) {
    Lead out(kSamples);
    for (std::size_t n = 0; n < out.size(); ++n) out[n] = kMix[k][0] * first[n] + kMix[k][1] * second[n];
    return out;
}

Lead sum(const Lead& a, const Lead& b) {
    Lead out(a.size());
    for (std::size_t n = 0; n < a.size(); ++n) out[n] = a[n] + b[n];
    return out;
}

Lead difference(const Lead& a, const Lead& b) {
    Lead out(a.size());
    for (std::size_t n = 0; n < a.size(); ++n) out[n] = a[n] - b[n];
    return out;
}

// Limb leads with I and II shared; `fit` maps a target to what the rhythm makes of it.
template <typename Fit>
std::vector<Lead> jointLimbLeads(const std::vector<Lead>& x, const std::vector<Lead>& base, Fit fit) {
    std::vector<Lead> targets;
    double energy[kLimbLeads];
    double weights[kLimbLeads];
    for (int k = 0; k < kLimbLeads; ++k) {
        targets.push_back(difference(x[static_cast<std::size_t>(k)], base[static_cast<std::size_t>(k)]));
        energy[k] = centredEnergy(x[static_cast<std::size_t>(k)]);
        weights[k] = energy[k] > 0.0 ? 1.0 / energy[k] : 0.0;
    }
    std::vector<Lead> out(kLimbLeads);
    for (int round = 0; round < kReweightings; ++round) {
        Lead first;
        Lead second;
        jointTargets(targets, weights, first, second);
        const Lead fittedFirst = fit(first);
        const Lead fittedSecond = fit(second);
        for (int k = 0; k < kLimbLeads; ++k) {
            out[static_cast<std::size_t>(k)] =
                sum(base[static_cast<std::size_t>(k)], mixed(k, fittedFirst, fittedSecond));
            // d(PRDN)/d(error energy) is 1 / (2 PRDN energy): the mean of the PRDN
            // weighs each lead's squared error so.
            const double p = prdn(x[static_cast<std::size_t>(k)], out[static_cast<std::size_t>(k)]);
            // The factor 2 is dropped because scaling all weights alike cancels in jointTargets.
            // At equal energy a lead at 5 % gets four times the weight of one at 20 %. The floor
            // of 0.01 keeps the weight finite when a lead is matched exactly.
            if (energy[k] > 0.0) weights[k] = 1.0 / (energy[k] * std::max(p, 0.01));
        }
    }
    return out;
}

// One window of the decoder's re-insertion: the rows a beat's reference beat
// is added to, with its phase.
struct Window {
    // All in half-rate rows. Row r of the window takes reference sample kFiducial + r - position;
    // start is inclusive, end is exclusive, and both are even.
    int position;
    int start;
    int end;
    int phase;
};

constexpr int kHalf = 2500;
constexpr int kQuarter = 1250;
constexpr int kReference = 300;
constexpr int kFiducial = 125;

// Beats must come in ascending position, because limit carries the end of the rows already taken
// from one beat to the next.
std::vector<Window> windowsOf(const std::vector<TableEntry>& beats) {
    std::vector<Window> windows;
    int limit = 0;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        const int p = beats[i].position;
        const int kind = beats[i].type & 7;
        // Only kinds 0 and 5 get a window. Any other beat still keeps the next window from
        // starting before its own position + 30.
        if (kind != 0 && kind != 5) {
            limit = p + 30;
            continue;
        }
        // After the last beat, next - 60 is 2500, so there only the end of the recording and p +
        // 174 bound the window.
        const int next = i + 1 < beats.size() ? beats[i + 1].position : kHalf + 60;
        // A beat at 1000 with the next at 1150 gets rows 876 to 1089: the start is 1000 - 124, and
        // the end is 1150 - 60 = 1090. The next window then starts at 1090, since limit exceeds
        // 1150 - 124. With no beat near, the end is 1174, so the samples used run from 1 to 298
        // and the neighbour a phase may add still lies within 0 to 299.
        const int start = (std::max(limit, p - 124) + 1) & ~1;
        const int end = std::max(p + 30, std::min(p + 174, next - 60)) & ~1;
        windows.push_back({p, start, end, (beats[i].type >> 3) & 7});
        limit = end;
    }
    return windows;
}

// The row weights of one body row: reference samples t + offset[j] weigh weight[j].
int phaseTaps(int phase, int t, int* taps, double* weights) {
    // The weights of each case add up to 1, so a phase shifts the beat without scaling it. Phase 1
    // at t = 100 gives 0.75 of sample 100 plus 0.25 of sample 99. Phases 2, 5, 6 and 7 take the
    // sample as it is.
    switch (phase) {
        case 0:
        case 4: taps[0] = t; taps[1] = t + 1; weights[0] = weights[1] = 0.5; return 2;
        case 1: taps[0] = t; taps[1] = t - 1; weights[0] = 0.75; weights[1] = 0.25; return 2;
        case 3: taps[0] = t; taps[1] = t + 1; weights[0] = 0.75; weights[1] = 0.25; return 2;
        default: taps[0] = t; weights[0] = 1.0; return 1;
    }
}

// half-rate rows += re-insertion of `reference` (transpose: reference += of rows).
void reinsert(const std::vector<Window>& windows, const double* reference, double* rows, bool transpose,
              double* referenceOut, const double* rowsIn) {
    // Both directions go through this one function with the same rows, samples and weights, which
    // makes the transpose exact; the conjugate gradients rely on that. Only the pointers of the
    // chosen direction are used, so the others may be null.
    auto add = [&](int row, int t, double weight) {
        if (row < 0 || row >= kHalf || t < 0 || t >= kReference) return;
        if (transpose)
            referenceOut[t] += weight * rowsIn[row];
        else
            rows[row] += weight * reference[t];
    };
    for (const Window& w : windows) {
        // Softens the step at the window's first row by moving a quarter of its sample one row
        // out. An edge sample of 8 adds 2 to the row before and takes 2 off the first row. A
        // window starting at row 0 has no row before it and is left as it is.
        if (w.start > 0) {
            const int t = kFiducial + w.start - w.position;
            add(w.start - 1, t, 0.25);
            add(w.start, t, -0.25);
        }
        for (int r = w.start; r < w.end; ++r) {
            int taps[2];
            double weights[2];
            const int n = phaseTaps(w.phase, kFiducial + r - w.position, taps, weights);
            for (int j = 0; j < n; ++j) add(r, taps[j], weights[j]);
        }
        // The last row gives up a quarter to the row after it in the same way. For an empty window
        // e is start, so both edge corrections then act on the same pair of rows.
        const int e = std::max(w.start, w.end);
        const int t = kFiducial + e - 1 - w.position;
        add(e - 1, t, -0.25);
        add(e, t, 0.25);
    }
}

// The decoder's whole chain for one lead: 1250 rhythm values, then 300 reference samples.
struct Chain {
    std::vector<Window> windows;

    // The reference beats enter at half rate and the rhythm at quarter rate; each is brought to
    // full rate by its own model and the two are added. applyModel reads only the leading kQuarter
    // values of z here.
    void apply(const std::vector<double>& z, Lead& out) const {
        std::vector<double> half(kHalf, 0.0);
        std::vector<double> rhythm(kSamples);
        ecgplug::writer::applyModel(FitModel::QuarterRate, z.data(), rhythm.data());
        std::vector<double> reference(z.begin() + kQuarter, z.end());
        reinsert(windows, reference.data(), half.data(), false, nullptr, nullptr);
        out.assign(kSamples, 0.0);
        ecgplug::writer::applyModel(FitModel::HalfRate, half.data(), out.data());
        for (int n = 0; n < kSamples; ++n) out[static_cast<std::size_t>(n)] += rhythm[static_cast<std::size_t>(n)];
    }

    // Mirrors apply step by step, and a change to one needs the matching change in the other. z is
    // zeroed first because reinsert adds to its tail and does not overwrite it.
    void transpose(const Lead& in, std::vector<double>& z) const {
        z.assign(kQuarter + kReference, 0.0);
        ecgplug::writer::applyModelTranspose(FitModel::QuarterRate, in.data(), z.data());
        std::vector<double> half(kHalf);
        ecgplug::writer::applyModelTranspose(FitModel::HalfRate, in.data(), half.data());
        reinsert(windows, nullptr, nullptr, true, z.data() + kQuarter, half.data());
    }
};

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
    return sum;
}

// Conjugate gradients on the normal equations of the chain: its best output for `target`.
Lead bestThroughChain(const Chain& chain, const Lead& target) {
    constexpr int kIterations = 400;
    std::vector<double> z(kQuarter + kReference, 0.0);
    std::vector<double> residual;
    // The search starts from z = 0, where the residual of the normal equations is simply the
    // transposed target.
    chain.transpose(target, residual);
    std::vector<double> direction = residual;
    std::vector<double> product;
    Lead out;
    double rr = dot(residual, residual);
    // rr is a squared length, so this stops once the residual has shrunk by a factor of 1e7. For
    // an all-zero target both sides are 0, the loop does not run and the result is zero.
    const double stop = 1e-14 * rr;
    for (int i = 0; i < kIterations && rr > stop; ++i) {
        chain.apply(direction, out);
        chain.transpose(out, product);
        // This equals the energy of the chain's output for the direction. It is 0 when the
        // direction changes nothing, as for reference samples that no window uses, and the break
        // avoids dividing by it.
        const double pAp = dot(direction, product);
        if (pAp <= 0.0) break;
        const double alpha = rr / pAp;
        for (std::size_t k = 0; k < z.size(); ++k) {
            z[k] += alpha * direction[k];
            residual[k] -= alpha * product[k];
        }
        const double next = dot(residual, residual);
        // rr must still hold the old residual here, so it is updated only afterwards.
        for (std::size_t k = 0; k < z.size(); ++k) direction[k] = residual[k] + next / rr * direction[k];
        rr = next;
    }
    chain.apply(z, out);
    return out;
}

}  // namespace

Ceiling formatCeiling(const std::vector<Lead>& x, const std::vector<TableEntry>& beats) {
    Chain chain{windowsOf(beats)};
    auto fit = [&chain](const Lead& target) { return bestThroughChain(chain, target); };
    Ceiling c;
    c.signal.resize(12);
    c.alone.resize(12);
    for (std::size_t k = 0; k < 12; ++k) c.alone[k] = fit(x[k]);
    for (std::size_t k = kLimbLeads; k < 12; ++k) c.signal[k] = c.alone[k];
    // The base is zero because the chain already contains the reference beats; nothing is held
    // fixed.
    const std::vector<Lead> zero(kLimbLeads, Lead(kSamples, 0.0));
    const std::vector<Lead> limb = jointLimbLeads(x, zero, fit);
    for (std::size_t k = 0; k < kLimbLeads; ++k) c.signal[k] = limb[k];
    return c;
}

void splitBands(const Lead& x, Lead& low, Lead& middle, Lead& high) {
    low = filtered(ecgplug::writer::butterworthLowPass(8, 40.0, kRate), x);
    const Lead below = filtered(ecgplug::writer::butterworthLowPass(8, 62.5, kRate), x);
    // Built from differences, so low + middle + high gives back x apart from rounding.
    middle = difference(below, low);
    high = difference(x, below);
}

Ceiling rhythmCeiling(const std::vector<Lead>& x, const std::vector<Lead>& reference) {
    Ceiling c;
    c.signal.resize(12);
    c.alone.resize(12);
    for (std::size_t k = 0; k < 12; ++k)
        c.alone[k] = sum(reference[k], bestRhythm(difference(x[k], reference[k])));
    for (std::size_t k = kLimbLeads; k < 12; ++k) c.signal[k] = c.alone[k];
    // The reference beats are the fixed base here, and only what they leave over passes through
    // bestRhythm.
    const std::vector<Lead> limb = jointLimbLeads(x, reference, bestRhythm);
    for (std::size_t k = 0; k < kLimbLeads; ++k) c.signal[k] = limb[k];

    std::vector<Lead> band;
    const std::vector<Lead> zero(kLimbLeads, Lead(kSamples, 0.0));
    for (std::size_t k = 0; k < kLimbLeads; ++k) band.push_back(filtered(ecgplug::writer::bandPassOfFigures(), x[k]));
    const std::vector<Lead> consistent = jointLimbLeads(band, zero, [](const Lead& t) { return t; });
    for (std::size_t k = 0; k < kLimbLeads; ++k) c.bandFloor.push_back(prdn(band[k], consistent[k]));
    return c;
}

}  // namespace fidelity
