// The decoded leads of a record, through the waveform items.
#pragma once

#include "host/host_record.h"
#include "host/lead_names.h"

namespace ecgplug::host {

inline constexpr std::uint16_t kFirstRhythmItem = 3700;
inline constexpr std::uint16_t kFirstReferenceItem = 3730;

// Reads the twelve rhythm leads (or the twelve reference beats) through their
// items, after a decode. False when any lead does not answer.
bool readLeads(HostRecord& record, bool referenceBeats, LeadSamples& leads);

}  // namespace ecgplug::host
