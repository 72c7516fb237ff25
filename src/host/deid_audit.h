// The audit log of de-identification: one JSON line per record file, saying
// which file became which (by SHA-256), the policy, each field touched (its old
// value only as a keyed hash), the date offset only as a keyed hash, and the
// tool's version. Verifying a log re-checks that every output still has the
// SHA-256 the log gives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/deid_record.h"

namespace ecgplug::host {

// The log line for `input` and the `outputs` made from it (read back here for
// their SHA-256). `command` is what made them: "deid" or "convert --to FORMAT".
nlohmann::json auditEntry(const std::string& command, const std::string& input, const std::string& inputSha256,
                          const std::vector<std::string>& outputs, Layout layout, const DeidSettings& settings,
                          const DeidResult& result);

// Appends the lines to the log at `path` (made, private to the user, when missing).
bool appendAuditLines(const std::string& path, const std::vector<nlohmann::json>& entries, std::string& error);

struct AuditCheck {
    std::size_t files = 0;              // outputs checked
    std::vector<std::string> problems;  // "PATH: ..." for every output that no longer matches
};

// Re-checks every output the log names; false with `error` when the log cannot be
// read or a line is not an entry of this log.
bool verifyAuditLog(const std::string& path, AuditCheck& check, std::string& error);

}  // namespace ecgplug::host
