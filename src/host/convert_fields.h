// Where the converters' field names and values come from: the item table
// (items/item_table.h, through the host's catalogue made from it), each value
// read through the exports. The one place that picks which fields name the
// patient and the start of the recording.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/record_content.h"
#include "host/host_record.h"
#include "host/record_probe.h"

namespace ecgplug::host {

// Every item the record's catalogue answers, decoded samples left out, in
// catalogue order; `unanswered` receives the codes that gave no answer.
std::vector<ecgplug::convert::FieldValue> readRecordFields(HostRecord& record, Layout layout,
                                                           std::vector<std::uint16_t>& unanswered);

// Patient code, patient name and start from the fields read above.
ecgplug::convert::Identity identityOf(const std::vector<ecgplug::convert::FieldValue>& fields);

}  // namespace ecgplug::host
