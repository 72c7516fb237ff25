// The figures of the fidelity report, on one lead or one recording of 5000
// samples at 500 Hz (microvolts):
//
//   PRDN       100 sqrt( sum((x - mean x) - (y - mean y))^2 / sum(x - mean x)^2 )
//   band PRDN  the same of filtfilt(butter(4, [0.5, 40], "bandpass", fs=500)) of x and y
//   bound      PRDN of x against what the record's rates can carry knowing only
//              the beats: filtfilt(butter(8, 62.5, fs=500), x), plus per lead the
//              mean over the beats of what that low-pass removed, from 400 ms
//              before to 800 ms after each R peak, added back at those beats
//              (beats whose window fits in the 10 s)
//   R peaks    peaks at least 300 ms apart above 35 % of the 99th percentile of
//              the sum over leads of |filtfilt(butter(3, [5, 30], "bandpass", fs=500), x)|
#pragma once

#include <vector>

namespace fidelity {

inline constexpr int kSamples = 5000;
inline constexpr double kRate = 500.0;

using Lead = std::vector<double>;

// PRDN of y against x in percent; negative when x is constant (not counted).
double prdn(const Lead& x, const Lead& y);

// The band PRDN: both leads through the 0.5 to 40 Hz band-pass first.
double bandPrdn(const Lead& x, const Lead& y);

// R peaks (sample indices, increasing) of a recording's leads.
std::vector<int> rPeaks(const std::vector<Lead>& leads);

// The bound's signal for every lead of a recording.
std::vector<Lead> boundSignals(const std::vector<Lead>& leads);

// scipy.signal.find_peaks(x, height=height, distance=distance)[0].
std::vector<int> findPeaks(const Lead& x, double height, int distance);

// numpy.percentile(x, q) (linear interpolation).
double percentile(Lead x, double q);

}  // namespace fidelity
