// Internal to the writer, and the figures of the fidelity report: Butterworth
// filters designed and run as SciPy's signal.butter and signal.filtfilt do with
// their defaults, so that the encoder aims at the figures that are reported and
// that the report matches what others compute.
//
//   design: analogue prototype poles -> frequency warped (sample rate given) ->
//           low-pass or band-pass transform -> bilinear transform -> polynomials
//   filtfilt: odd extension by 3 x (coefficients) samples at both ends, each pass
//           started in the steady state of its first input, forward, then
//           backward, extension cut off again
#pragma once

namespace ecgplug::writer {

inline constexpr int kMaxFilterOrder = 8;                   // of the polynomials: band-pass of order 4
inline constexpr int kMaxFilterTaps = kMaxFilterOrder + 1;  // coefficients of each polynomial

struct IirFilter {
    int taps;  // coefficients in b and a (order + 1)
    double b[kMaxFilterTaps];
    double a[kMaxFilterTaps];  // a[0] is 1
};

// butter(order, hz, fs=sampleRate): a low-pass of order 1 to 8.
IirFilter butterworthLowPass(int order, double hz, double sampleRate);

// butter(order, [lowHz, highHz], "bandpass", fs=sampleRate): order 1 to 4.
IirFilter butterworthBandPass(int order, double lowHz, double highHz, double sampleRate);

// Working memory of filtfilt for signals of up to kMaxFilteredLength samples.
inline constexpr int kMaxFilteredLength = 5000;
struct FiltFiltScratch {
    double extended[kMaxFilteredLength + 6 * kMaxFilterTaps];
};

// out[0..n-1] = filtfilt(b, a, in) (in and out may be the same array). n must
// exceed 3 x taps, as SciPy requires.
void filtFilt(const IirFilter& filter, const double* in, double* out, int n, FiltFiltScratch& scratch);

}  // namespace ecgplug::writer

namespace ecgplug::writer {

// The band of the fidelity figures: butter(4, [0.5, 40], "bandpass", fs=500).
const IirFilter& bandPassOfFigures();

}  // namespace ecgplug::writer
