// The items the host layer asks by what they hold rather than by code: who and
// when (the index, the converters, the plot's header, what encode writes from a
// source), and the beat table.
#pragma once

#include <cstdint>

namespace ecgplug::host {

inline constexpr std::uint16_t kIdItem = 3001;
inline constexpr std::uint16_t kDateItem = 3009;
inline constexpr std::uint16_t kNameItem = 3470;
inline constexpr std::uint16_t kVariableTextItem = 3602;
inline constexpr std::uint16_t kBeatCountItem = 3717;
inline constexpr std::uint16_t kBeatTimesItem = 3719;  // the first beat's time, then distances, in ms

}  // namespace ecgplug::host
