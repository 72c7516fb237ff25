// The twelve leads: their order in the WaveBlock (and in items 3700 to 3711 and
// 3730 to 3741) and the order in which people read them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ecgplug.h"

namespace ecgplug::host {

inline constexpr int kLeads = ECGPLUG_WAVE_LEADS;

// Names by WaveBlock position: I, II, the chest leads in stream order, then the
// four leads the decoder derives.
inline constexpr std::array<std::string_view, kLeads> kWaveBlockLeadNames = {
    "I", "II", "V1", "V2", "V3", "V4", "V5", "V6", "III", "aVR", "aVL", "aVF"};

// WaveBlock positions in the usual reading order I, II, III, aVR, aVL, aVF, V1-V6.
inline constexpr std::array<int, kLeads> kReadingOrder = {0, 1, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7};

// Twelve leads of samples in raw units, by WaveBlock position.
using LeadSamples = std::array<std::vector<std::int16_t>, kLeads>;

}  // namespace ecgplug::host
