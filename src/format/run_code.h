// The format's run code, shared by the stream reader and the stream writer.
// Standard library only: every layer may include it.
//
// A value is a run of 1-bits (its magnitude) ended by a 0 and a sign bit, or,
// once the run reaches the stream's run limit, an escape: short (-7 to +7),
// byte (+-8 to +-127) or word (any 16-bit number).
#pragma once

#include <cstdint>

namespace ecgplug::format {

inline constexpr int kReferenceRunLimit = 7;  // 1-bits before the escape, reference stream
inline constexpr int kLeadRunLimit = 4;       // 1-bits before the escape, each lead stream

// The word escape carries 16 bits, two's complement: every coded value lies here.
inline constexpr std::int32_t kMinCodedValue = -32768;
inline constexpr std::int32_t kMaxCodedValue = 32767;

}  // namespace ecgplug::format
