// The decoded leads of a record, through the waveform items.
#pragma once

#include <string>
#include <vector>

#include "host/host_record.h"
#include "host/lead_names.h"
#include "host/lead_selection.h"

namespace ecgplug::host {

inline constexpr std::uint16_t kFirstRhythmItem = 3700;
inline constexpr std::uint16_t kFirstReferenceItem = 3730;

// Reads the twelve rhythm leads (or the twelve reference beats) through their
// items, after a decode. False when any lead does not answer.
bool readLeads(HostRecord& record, bool referenceBeats, LeadSamples& leads);

// The leads at WaveBlock positions `columns`, rows of `span`, as the converters'
// CSV (time from the record's start), so that `decode` and `convert --to csv`
// write one CSV: microvolts, or decoded units when `raw`; the units in the
// column names, or with `unitsRow` in a line under them.
std::string leadsCsv(const LeadSamples& leads, bool referenceBeats, bool raw, const std::vector<int>& columns,
                     RowSpan span, bool unitsRow = false);

}  // namespace ecgplug::host
