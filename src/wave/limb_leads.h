// Internal: the limb leads III, aVR, aVL and aVF from I and II, shared by the
// reference beats' derivation and the rhythm output.
#pragma once

#include <cstdint>

#include "platform/lanes.h"

namespace ecgplug {

struct LimbLeads {
    std::int16_t iii, aVR, aVL, aVF;
};

// One sample: sums in 32 bits from sign-extended samples, shifts that round
// down, results cut to 16 bits.
inline LimbLeads limbLeads(std::int32_t i, std::int32_t ii) {
    return {
        static_cast<std::int16_t>(ii - i),
        static_cast<std::int16_t>((-(i + ii)) >> 1),
        static_cast<std::int16_t>(i - (ii >> 1)),
        static_cast<std::int16_t>(ii - (i >> 1)),
    };
}

// The same on eight samples, all in 16 bits: with h = x shifted right by one,
// (-(I + II)) >> 1 is -hI - hII - ((I | II) & 1) for every I and II, so no lane
// needs the 17-bit sum. `out`: III, aVR, aVL, aVF.
inline void limbLeadLanes(platform::Lanes16 i, platform::Lanes16 ii, platform::Lanes16 out[4]) {
    using namespace platform;
    const Lanes16 halfI = shiftLanesDown<1>(i), halfII = shiftLanesDown<1>(ii);
    const Lanes16 odd = andLanes(orLanes(i, ii), everyLane(1));
    out[0] = subtractLanes(ii, i);
    out[1] = subtractLanes(zeroLanes(), addLanes(addLanes(halfI, halfII), odd));
    out[2] = subtractLanes(i, halfII);
    out[3] = subtractLanes(ii, halfI);
}

}  // namespace ecgplug
