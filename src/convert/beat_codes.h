// Internal to the converters: beat labels shared by the WFDB annotations and the
// EDF+ annotations. The record tells only whether a beat has the shape of its
// reference beat; that is a normal beat (MIT code 1, "N"). Of any other beat the
// record says nothing more, so it is unclassified (MIT code 13, "Q").
#pragma once

#include "record_content.h"

namespace ecgplug::convert {

inline constexpr int kMitNormal = 1;
inline constexpr int kMitUnclassified = 13;

inline int mitCode(const Beat& beat) { return beat.dominant ? kMitNormal : kMitUnclassified; }
inline const char* mitSymbol(const Beat& beat) { return beat.dominant ? "N" : "Q"; }

}  // namespace ecgplug::convert
