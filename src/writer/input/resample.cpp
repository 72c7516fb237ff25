/*
 * Converts one whole lead in a single libsoxr call, with the output buffer sized beforehand from
 * the ratio of the rates.
 */
#include "resample.h"

#include <cmath>

#include <soxr.h>

namespace ecgplug::writer {

bool resampleLead(const std::vector<double>& samples, double fromRate, double toRate, std::vector<double>& out,
                  std::string& error) {
    // 3600 samples from 360 to 500 Hz make 5000.
    const auto wanted = static_cast<std::size_t>(std::llround(static_cast<double>(samples.size()) * toRate / fromRate));
    out.assign(wanted, 0.0);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t produced = 0;
    const soxr_error_t failed = soxr_oneshot(fromRate, toRate, 1, samples.data(), samples.size(), nullptr,
                                             out.data(), out.size(), &produced, &io, &quality, nullptr);
    if (failed != nullptr) {
        error = std::string("cannot resample: ") + failed;
        return false;
    }
    // libsoxr may deliver fewer samples than the buffer holds; the zeros left over are cut off.
    out.resize(produced);
    return true;
}

}  // namespace ecgplug::writer
