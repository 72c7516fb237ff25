// De-identifying one record in memory, through the write items as any host
// edits a record (each edit followed by item 5001), so that the result is a
// record every host reads. The converters run it before any writer, so every
// output format gets only de-identified values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/deid_policy.h"
#include "host/fault.h"
#include "host/host_record.h"
#include "host/record_probe.h"

namespace ecgplug::host {

struct TouchedField {
    std::uint16_t code = 0;
    std::string name;
    DeidAction action = DeidAction::Keep;
    std::string oldValueHash;  // keyed hash of the field's bytes before
};

struct DeidResult {
    bool done = false;
    std::string problem;  // why not, in one phrase that quotes no value of the record
    Fault fault = Fault::none;
    std::string patientBasis;  // the field the patient is known by: "id", "name", or "record" (neither)
    std::string pseudonym;
    std::string shiftHash;     // keyed hash of the day offset; the offset itself is never shown
    std::vector<TouchedField> touched;
};

// Applies the policy to `record` (of `layout`). Afterwards the waveforms decode
// to exactly what they decoded to before, and no removed text of four or more
// characters is left anywhere in the record's bytes; otherwise the result is a
// failure and the record must not be written.
DeidResult deidentifyRecord(HostRecord& record, Layout layout, const DeidSettings& settings);

// The policy as the audit log states it: {"CODE name": "action", ...}, the
// texts kept on request shown as kept.
nlohmann::json policyDescription(Layout layout, const DeidSettings& settings);

}  // namespace ecgplug::host
