// The Butterworth filters of the encoder and the fidelity report against SciPy:
// coefficients and filtfilt outputs, ends included, for the three filters the
// figures use. The expected numbers come from Debian's python3-scipy:
//
//   n = np.arange(5000)
//   x = 1000*np.sin(2*np.pi*1.2*n/500) + 300*np.sin(2*np.pi*45*n/500)
//       + 200*np.exp(-((n % 400) - 200)**2/50.0) + 0.05*n
//   b, a = butter(4, [0.5, 40], "bandpass", fs=500)   (and the other two)
//   filtfilt(b, a, x)[[0, 1, 2, 27, 1000, 2500, 4972, 4998, 4999]]
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "writer/band_filter.h"

namespace ecgplug::writer {
namespace {

struct SciPyCase {
    const char* name;
    IirFilter filter;
    std::vector<double> b;
    std::vector<double> a;
    std::vector<double> filtered;  // at kIndices
};

const int kIndices[] = {0, 1, 2, 27, 1000, 2500, 4972, 4998, 4999};

std::vector<SciPyCase> cases() {
    return {
        {"butter(4, [0.5, 40], bandpass)", butterworthBandPass(4, 0.5, 40.0, 500.0),
         {0.0021387987326912002, 0, -0.0085551949307648006, 0, 0.012832792396147201, 0, -0.0085551949307648006, 0,
          0.0021387987326912002},
         {1, -6.6980017727927823, 19.677718113809867, -33.149486783344699, 35.050401428651455, -23.830433372474737,
          10.176029778425676, -2.4952274873788518, 0.26900009516009982},
         {91.6819137204, 148.8538953702, 192.6992814114, 494.8540171148, 786.9470858268, -6.6487354772,
          -249.4654269225, -40.4227082622, -58.2422974956}},
        {"butter(8, 62.5)", butterworthLowPass(8, 62.5, 500.0),
         {0.00010791128473110382, 0.0008632902778488306, 0.003021515972470907, 0.006043031944941814,
          0.0075537899311772681, 0.006043031944941814, 0.003021515972470907, 0.0008632902778488306,
          0.00010791128473110382},
         {1, -3.9837842731741939, 7.5362341101208976, -8.5998150648013976, 6.4001540603476368, -3.1560252607305648,
          1.0016965795512833, -0.18634247767748521, 0.015507615254986878},
         {0.9883072392, 175.7628348933, 300.5669763424, 524.6237250004, 837.7361317870, 124.9999999464,
          -123.7058883772, 158.7663009319, 272.5911931936}},
        {"butter(3, [5, 30], bandpass)", butterworthBandPass(3, 5.0, 30.0, 500.0),
         {0.002898194633721428, 0, -0.0086945839011642843, 0, 0.0086945839011642843, 0, -0.002898194633721428},
         {1, -5.3100446011873199, 11.822334536673356, -14.133674867106709, 9.5728822299800687, -3.4835627874132573,
          0.53207536831209168},
         {-13.0656177719, -3.7989498838, 3.4590474303, 32.7845115521, 136.7829667615, 0.2398438989, 6.1787764889,
          52.4148151530, 24.2628618421}},
    };
}

TEST(BandFilter, MatchesSciPyButterAndFiltfilt) {
    std::vector<double> x(5000);
    for (int n = 0; n < 5000; ++n) {
        const double pi = std::numbers::pi;
        x[static_cast<std::size_t>(n)] = 1000.0 * std::sin(2 * pi * 1.2 * n / 500) + 300.0 * std::sin(2 * pi * 45 * n / 500) +
                                         200.0 * std::exp(-((n % 400) - 200) * ((n % 400) - 200) / 50.0) + 0.05 * n;
    }
    auto scratch = std::make_unique<FiltFiltScratch>();
    for (const SciPyCase& c : cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.filter.taps, static_cast<int>(c.b.size()));
        for (std::size_t i = 0; i < c.b.size(); ++i) {
            EXPECT_NEAR(c.filter.b[i], c.b[i], 1e-15) << "b" << i;
            EXPECT_NEAR(c.filter.a[i], c.a[i], 1e-12 * std::abs(c.a[i]) + 1e-15) << "a" << i;
        }
        std::vector<double> y(5000);
        filtFilt(c.filter, x.data(), y.data(), 5000, *scratch);
        // SciPy solves the start-up state with LAPACK: its rounding differs a little
        // from ours on the ill-conditioned 0.5 Hz band, far below any figure's digits.
        for (std::size_t k = 0; k < c.filtered.size(); ++k)
            EXPECT_NEAR(y[static_cast<std::size_t>(kIndices[k])], c.filtered[k], 1e-2) << "sample " << kIndices[k];
    }
}

TEST(BandFilter, InPlaceAndConstantsVanishInTheBand) {
    auto scratch = std::make_unique<FiltFiltScratch>();
    std::vector<double> x(5000, 1234.5);
    filtFilt(bandPassOfFigures(), x.data(), x.data(), 5000, *scratch);
    for (double v : x) EXPECT_NEAR(v, 0.0, 1e-4);
}

}  // namespace
}  // namespace ecgplug::writer
