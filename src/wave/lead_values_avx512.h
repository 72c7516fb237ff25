// Internal: the eight lead streams' quarter-rate values with 512-bit
// operations, one stream in each 64-bit lane. Built with the compiler's
// AVX-512 target for these functions only: call it only where
// platform::cpuHasAvx512() answers true.
#pragma once

#include <cstdint>

#include "core.h"
#include "reference_beats.h"

namespace ecgplug {

// valueCount (0 to 3000) values of each of the eight lead streams into lane
// rows 0 to valueCount - 1 of `values` (lead i in cell i), integrated as they
// are decoded (16-bit wrap-around; value 0 is absolute), values behind a
// stream's end 0. With `beside`, eight of its values are taken in every step
// of four rows. The same values as the plain reader gives.
//
// The linear interpolation of the first q values (the answer, 0 to
// valueCount) is made on the way into `lanes` (apart from `values`): row 0 is
// value 0, rows 2m - 1 and 2m (m = 1 to q - 1) lie three quarters and a quarter
// of the way back from value m to value m - 1, as rhythm_leads.h describes.
std::int32_t decodeLeadValuesAvx512(const CodedStreams& streams, std::int32_t valueCount, std::int16_t* values,
                                    ReferenceValues* beside, std::int16_t* lanes);

}  // namespace ecgplug
