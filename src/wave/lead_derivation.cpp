// The limb leads III, aVR, aVL and aVF of the reference beats, from I and II.
#include "core.h"

#include "format/leads.h"
#include "limb_leads.h"
#include "stream_decoder.h"

namespace ecgplug {
namespace {

using format::kLeadI;
using format::kLeadII;

}  // namespace

void deriveReferenceLeads(ReferenceBuffer& reference) {
    std::int16_t* s = reference.samples;
    constexpr int n = kFullRateBeatSamples;
    for (int t = 0; t < n; ++t) {
        const LimbLeads d = limbLeads(s[n * kLeadI + t], s[n * kLeadII + t]);
        s[n * 8 + t] = d.iii;
        s[n * 9 + t] = d.aVR;
        s[n * 10 + t] = d.aVL;
        s[n * 11 + t] = d.aVF;
    }
}

}  // namespace ecgplug
