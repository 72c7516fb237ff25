/*
 * Turns the outcome of a conversion run into report text, either CSV or one JSON object per line.
 * The report path's ending picks the form, and the caller passes that choice to the formatter,
 * which returns the whole text and writes no file itself.
 */
#include "host/convert_report.h"

#include <nlohmann/json.hpp>

namespace ecgplug::host {

namespace {

// RFC 4180: a field with a comma, quote or line break goes in quotes, its
// quotes doubled.
std::string csvField(const std::string& text) {
    // Text that needs no quoting comes back unchanged; otherwise a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The size test comes first because the subtraction would wrap for a shorter text.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

const char* statusName(ConvertStatus status) {
    switch (status) {
        case ConvertStatus::Converted: return "converted";
        case ConvertStatus::UpToDate: return "up-to-date";
        case ConvertStatus::Failed: return "failed";
        case ConvertStatus::NotStarted: return "not-started";
    }
    return "failed";
}

// The match is case-sensitive, so "run.JSON" gives CSV.
bool reportAsJsonLines(const std::string& reportPath) {
    return endsWith(reportPath, ".jsonl") || endsWith(reportPath, ".json");
}

std::string reportText(const std::vector<ReportEntry>& entries, bool jsonLines) {
    std::string text = jsonLines ? "" : "file,status,reason\n";
    for (const ReportEntry& entry : entries) {
        if (jsonLines) {
            const nlohmann::json line = {{"file", entry.file}, {"status", statusName(entry.status)},
                                         {"reason", entry.reason}};
            // File names may hold bytes that are not UTF-8; the replace handler substitutes them
            // where dump would otherwise throw.
            text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        } else {
            text += csvField(entry.file) + "," + statusName(entry.status) + "," + csvField(entry.reason) + "\n";
        }
    }
    return text;
}

}  // namespace ecgplug::host
