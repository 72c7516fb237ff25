/*
 * Moves decoded leads from a record's items into sample arrays, and from there into CSV text. Both
 * steps index by WaveBlock position, and both must get the same choice of rhythm or reference
 * beats, since it selects the items in one and the microvolt scale in the other.
 */
#include "host/leads.h"

#include <cstring>

#include "convert/csv_writer.h"
#include "host/microvolt_scale.h"

namespace ecgplug::host {

bool readLeads(HostRecord& record, bool referenceBeats, LeadSamples& leads) {
    const std::uint16_t first = referenceBeats ? kFirstReferenceItem : kFirstRhythmItem;
    for (int lead = 0; lead < kLeads; ++lead) {
        auto bytes = readItem(record, static_cast<std::uint16_t>(first + lead));
        // Samples take two bytes each, so an odd size cannot be whole samples. On failure the
        // leads already read stay filled in.
        if (!bytes || bytes->size() % 2 != 0) return false;
        auto& samples = leads[static_cast<std::size_t>(lead)];
        samples.resize(bytes->size() / 2);
        std::memcpy(samples.data(), bytes->data(), bytes->size());
    }
    return true;
}

std::string leadsCsv(const LeadSamples& leads, bool referenceBeats, bool raw, const std::vector<int>& columns,
                     RowSpan span, bool unitsRow) {
    std::vector<convert::CsvColumn> chosen;
    // The positions index the arrays unchecked and must lie in 0 to kLeads - 1; their order
    // becomes the column order.
    for (const int lead : columns) {
        const auto at = static_cast<std::size_t>(lead);
        chosen.push_back({kWaveBlockLeadNames[at], leads[at]});
    }
    const double scale = referenceBeats ? kReferenceMicrovoltsPerUnit : kRhythmMicrovoltsPerUnit;
    return convert::leadsCsv(chosen, scale, raw ? convert::CsvValues::Units : convert::CsvValues::Microvolts,
                             span.first, span.last,
                             unitsRow ? convert::CsvLayout::UnitsRow : convert::CsvLayout::UnitsInNames);
}

}  // namespace ecgplug::host
