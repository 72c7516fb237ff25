// De-identifying a record file, as the tool's `deid` and Python do it: open it,
// refuse a damaged one, apply the policy, and write the record's own bytes to
// the output whole or not at all; or hand back the bytes for a caller that
// keeps them in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/deid_record.h"
#include "host/fault.h"
#include "host/host_record.h"

namespace ecgplug::host {

struct DeidFileOutcome {
    bool done = false;
    std::string problem;         // why not, in one phrase naming no value of the record
    std::string problemFile;     // the file the problem is about (the input, or the output)
    Fault fault = Fault::none;
    std::vector<std::uint8_t> bytes;  // the de-identified record
    nlohmann::json audit;        // the audit log's line (deidFile only)
};

// The record of `input` de-identified, in `bytes`. A record whose stored
// checksum differs is refused unless `force` (a fresh checksum would hide the damage).
DeidFileOutcome deidBytes(const std::string& input, const DeidSettings& settings, bool force, HostRecord& record);

// The same written to `output` (which may be `input`: in place), replacing it
// through saveRecordAs with a numbered backup when `keepBackup`; the outcome
// carries the audit line for it.
DeidFileOutcome deidFile(const std::string& input, const std::string& output, const DeidSettings& settings,
                         bool keepBackup, bool force, HostRecord& record);

}  // namespace ecgplug::host
