// A record file read whole for the converters: opened, decoded and asked for
// its leads, reference beats, beats and fields through the exports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "convert/record_content.h"
#include "host/deid_record.h"
#include "host/fault.h"
#include "host/host_record.h"
#include "host/lead_names.h"
#include "host/record_probe.h"

namespace ecgplug::host {

struct ContentAttempt {
    std::optional<ecgplug::convert::RecordContent> content;
    std::string problem;  // why not, in one phrase
    Fault fault = Fault::none;
    std::string inputSha256;  // of the file as read; with de-identification only
    DeidResult deid;          // what de-identification did, when asked
};

// With `deid`, the record is de-identified in memory before anything is read
// from it, so that the content (its fields, the patient header, the start time
// and the source's name) carries only de-identified values: every writer, of
// whatever format, sees nothing else.
ContentAttempt readRecordContent(const std::string& path, HostRecord& record, const DeidSettings* deid = nullptr);

// The same for record bytes a host holds (a file's bytes, as a record file
// loads them); `source` names them in the outputs.
ContentAttempt recordContentOf(std::span<const std::uint8_t> bytes, const std::string& source, HostRecord& record);

// What the probe found, as the converters and `info --json` show it.
ecgplug::convert::RecordFacts recordFacts(const RecordProbe& probe);

// The JSON document's first members for a record file: its facts as the
// converters and `info --json` show them, and whether its waveforms decode.
nlohmann::json factsDocument(const std::string& path, const RecordProbe& probe, bool decodes);

// WaveBlock order to the converters' reading order.
ecgplug::convert::Leads inReadingOrder(const LeadSamples& leads);

}  // namespace ecgplug::host
