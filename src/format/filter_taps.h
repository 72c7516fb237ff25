// The two-times interpolation filter's four taps, as the decoder applies them
// and the encoder models them. Standard library only: every layer may include it.
//
// Output 2k lies a quarter of an input interval before input k, output 2k+1 a
// quarter after it; the edge samples are held.
#pragma once

#include <cstdint>

namespace ecgplug::format {

// Weights of x[k-2], x[k-1], x[k], x[k+1] in output y[2k].
inline constexpr std::int16_t kEarlyTaps[4] = {-3, 29, 111, -9};
// Weights of x[k-1], x[k], x[k+1], x[k+2] in output y[2k+1]: the early taps reversed.
inline constexpr std::int16_t kLateTaps[4] = {kEarlyTaps[3], kEarlyTaps[2], kEarlyTaps[1], kEarlyTaps[0]};

inline constexpr std::int32_t kTapSum = 128;  // the weights of each output add up to this
static_assert(kEarlyTaps[0] + kEarlyTaps[1] + kEarlyTaps[2] + kEarlyTaps[3] == kTapSum);

// Each weighted sum is divided (truncating toward zero) by one of these.
inline constexpr std::int32_t kReferenceDivisor = kTapSum;      // reference beats: keeps the scale
inline constexpr std::int32_t kRhythmDivisor = kTapSum / 2;     // rhythm leads: doubles the scale

}  // namespace ecgplug::format
