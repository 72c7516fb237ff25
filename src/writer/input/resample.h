// Sampling-rate conversion of one lead, through libsoxr at its high quality
// (linear phase, pass band to 91% of the lower Nyquist frequency).
#pragma once

#include <string>
#include <vector>

namespace ecgplug::writer {

// `samples` taken from `fromRate` to `toRate`; false with `error` when libsoxr
// refuses.
bool resampleLead(const std::vector<double>& samples, double fromRate, double toRate, std::vector<double>& out,
                  std::string& error);

}  // namespace ecgplug::writer
