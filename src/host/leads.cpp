#include "host/leads.h"

#include <cstring>

namespace ecgplug::host {

bool readLeads(HostRecord& record, bool referenceBeats, LeadSamples& leads) {
    const std::uint16_t first = referenceBeats ? kFirstReferenceItem : kFirstRhythmItem;
    for (int lead = 0; lead < kLeads; ++lead) {
        auto bytes = readItem(record, static_cast<std::uint16_t>(first + lead));
        if (!bytes || bytes->size() % 2 != 0) return false;
        auto& samples = leads[static_cast<std::size_t>(lead)];
        samples.resize(bytes->size() / 2);
        std::memcpy(samples.data(), bytes->data(), bytes->size());
    }
    return true;
}

}  // namespace ecgplug::host
