// The twelve leads: which are stored, which derived, their names and orders.
// Standard library only: every layer may include it.
//
// WaveBlock order (also of items 3700 to 3711 and 3730 to 3741, and of every
// decoded area): positions 0 to 7 are the stored leads in stream order (lead
// stream k carries position k), 8 to 11 the limb leads derived from I and II.
#pragma once

#include <array>
#include <cstddef>

namespace ecgplug::format {

inline constexpr int kLeadCount = 12;
inline constexpr int kStoredLeadCount = 8;   // leads with a coded stream
inline constexpr int kDerivedLeadCount = 4;  // leads the decoder computes from I and II
static_assert(kStoredLeadCount + kDerivedLeadCount == kLeadCount);

inline constexpr int kLeadI = 0;   // WaveBlock position
inline constexpr int kLeadII = 1;  // WaveBlock position
inline constexpr int kFirstDerivedLead = kStoredLeadCount;  // WaveBlock position of III

// Stream order: the name of stored lead k (WaveBlock position k).
inline constexpr const char* kStoredLeadNames[kStoredLeadCount] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
// Derived lead k, at WaveBlock position kFirstDerivedLead + k.
inline constexpr const char* kDerivedLeadNames[kDerivedLeadCount] = {"III", "aVR", "aVL", "aVF"};

// Derived lead k as weights of I and II (before the decoder's integer rounding).
inline constexpr double kDerivedLeadWeights[kDerivedLeadCount][2] = {
    {-1.0, 1.0}, {-0.5, -0.5}, {1.0, -0.5}, {-0.5, 1.0}};

// Names by WaveBlock position.
inline constexpr std::array<const char*, kLeadCount> kWaveBlockLeadNames = [] {
    std::array<const char*, kLeadCount> names{};
    for (int k = 0; k < kStoredLeadCount; ++k) names[static_cast<std::size_t>(k)] = kStoredLeadNames[k];
    for (int k = 0; k < kDerivedLeadCount; ++k)
        names[static_cast<std::size_t>(kFirstDerivedLead + k)] = kDerivedLeadNames[k];
    return names;
}();

// WaveBlock positions in the usual reading order I, II, III, aVR, aVL, aVF, V1-V6.
inline constexpr std::array<int, kLeadCount> kReadingOrder = {0, 1, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7};

// Names in reading order.
inline constexpr std::array<const char*, kLeadCount> kReadingOrderLeadNames = [] {
    std::array<const char*, kLeadCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kWaveBlockLeadNames[static_cast<std::size_t>(kReadingOrder[i])];
    return names;
}();

}  // namespace ecgplug::format
