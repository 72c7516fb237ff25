// The coded streams of the waveform section: how many and how long.
// Standard library only: every layer may include it.
//
// A stream is streamLength (big-endian 16-bit, counting its own two bytes), then
// code bytes. The reference stream comes first, then one stream per stored lead.
#pragma once

#include <cstdint>

#include "format/leads.h"

namespace ecgplug::format {

inline constexpr int kLeadStreamCount = kStoredLeadCount;  // lead stream k: WaveBlock lead k
inline constexpr int kStreamCount = 1 + kLeadStreamCount;  // the reference stream first

inline constexpr std::uint16_t kMaxReferenceStreamLength = 12000;  // bytes, streamLength included
inline constexpr std::uint16_t kMaxLeadStreamLength = 5000;        // bytes, streamLength included
inline constexpr std::uint16_t kMinStreamLength = 2;               // bytes: the length field alone

}  // namespace ecgplug::format
