// The report of a `convert` run: one entry per input file, as CSV (file, status,
// reason) or as JSON lines ({"file", "status", "reason"}), chosen by the
// report's extension (.jsonl or .json for JSON lines).
#pragma once

#include <string>
#include <vector>

namespace ecgplug::host {

// NotStarted: the run stopped (interrupted, or the disk full) before this file.
enum class ConvertStatus { Converted, UpToDate, Failed, NotStarted };

const char* statusName(ConvertStatus status);

struct ReportEntry {
    std::string file;
    ConvertStatus status = ConvertStatus::Failed;
    std::string reason;  // empty unless failed
};

bool reportAsJsonLines(const std::string& reportPath);

std::string reportText(const std::vector<ReportEntry>& entries, bool jsonLines);

}  // namespace ecgplug::host
