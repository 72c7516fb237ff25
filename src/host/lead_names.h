// The twelve leads: their order in the WaveBlock (and in items 3700 to 3711 and
// 3730 to 3741) and the order in which people read them (format/leads.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ecgplug.h"
#include "format/leads.h"

namespace ecgplug::host {

inline constexpr int kLeads = ecgplug::format::kLeadCount;

// Names by WaveBlock position: I, II, the chest leads in stream order, then the
// four leads the decoder derives.
using ecgplug::format::kWaveBlockLeadNames;

// WaveBlock positions in the usual reading order I, II, III, aVR, aVL, aVF, V1-V6.
using ecgplug::format::kReadingOrder;

// Twelve leads of samples in raw units, by WaveBlock position.
using LeadSamples = std::array<std::vector<std::int16_t>, kLeads>;

}  // namespace ecgplug::host
