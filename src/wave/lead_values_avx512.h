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
// stream's end 0. With `beside`, two of its values are taken in every step of
// two rows. The same values as the plain reader gives.
void decodeLeadValuesAvx512(const CodedStreams& streams, std::int32_t valueCount, std::int16_t* values,
                            ReferenceValues* beside);

}  // namespace ecgplug
