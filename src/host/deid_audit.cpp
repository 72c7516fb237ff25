/*
 * Builds, appends and re-checks the JSON lines that record a de-identification. An entry is built
 * once the outputs are on disk, because their hashes come from reading them back. Appending writes
 * a batch of entries as one text, and verification later hashes each listed output again and
 * compares it with the logged value. The log kind ties the two ends together: it goes into each
 * entry, and verification refuses a line without it.
 */
#include "host/deid_audit.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include "host/keyed_hash.h"

namespace ecgplug::host {

namespace {

// Changing this text would make verification reject the logs already written.
constexpr const char* kLogKind = "ecgplug-deid";
// Takes effect only when open creates the log; an existing file keeps its permissions.
constexpr mode_t kPrivateFile = 0600;

}  // namespace

nlohmann::json auditEntry(const std::string& command, const std::string& input, const std::string& inputSha256,
                          const std::vector<std::string>& outputs, Layout layout, const DeidSettings& settings,
                          const DeidResult& result) {
    nlohmann::json outputList = nlohmann::json::array();
    for (const std::string& output : outputs) {
        std::string unread;
        const auto digest = sha256OfFile(output, unread);
        // An output that cannot be read is still listed, with an empty hash, so the entry is made
        // either way.
        outputList.push_back({{"file", output}, {"sha256", digest.value_or("")}});
    }
    nlohmann::json touched = nlohmann::json::array();
    // Takes the old value's keyed hash from the result as it stands; the plain value never reaches
    // this function.
    for (const TouchedField& field : result.touched)
        touched.push_back({{"code", field.code}, {"name", field.name}, {"action", actionName(field.action)},
                           {"oldValueKeyedHash", field.oldValueHash}});
    return {{"log", kLogKind},
            {"tool", "ecgplug"},
            {"version", ECGPLUG_VERSION},
            {"command", command},
            {"input", {{"file", input}, {"sha256", inputSha256}}},
            {"outputs", outputList},
            {"layout", layoutName(layout)},
            {"policy", policyDescription(layout, settings)},
            {"patientKnownBy", result.patientBasis},
            {"pseudonym", result.pseudonym},
            {"dateShiftKeyedHash", result.shiftHash},
            {"fields", touched}};
}

bool appendAuditLines(const std::string& path, const std::vector<nlohmann::json>& entries, std::string& error) {
    // All entries are serialized before the log is opened, so an exception from dump leaves the
    // file untouched.
    std::string text;
    for (const nlohmann::json& entry : entries) text += entry.dump() + "\n";
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateFile);
    if (descriptor < 0) {
        error = std::string("cannot write the audit log: ") + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    // write may accept only part of the text, so the loop goes on from the first unwritten byte:
    // after 300 of 1000 bytes, the next call offers 700.
    while (written < text.size()) {
        const ssize_t done = ::write(descriptor, text.data() + written, text.size() - written);
        // A signal that arrived before anything was written is no failure; the same bytes are
        // offered again.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            error = std::string("cannot write the audit log: ") + std::strerror(errno);
            ::close(descriptor);
            return false;
        }
        written += static_cast<std::size_t>(done);
    }
    // Some file systems report a failed write only at close, so success is not claimed before it.
    if (::close(descriptor) != 0) {
        error = std::string("cannot write the audit log: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// True means that the log could be read through, not that the outputs match: callers must also
// look at check.problems. Counts and problems are added to what check already holds, and those
// found before a bad line stay in it.
bool verifyAuditLog(const std::string& path, AuditCheck& check, std::string& error) {
    std::ifstream log(path);
    if (!log) {
        error = "cannot read the audit log";
        return false;
    }
    std::string line;
    std::size_t number = 0;
    while (std::getline(log, line)) {
        // Counted before blank lines are skipped, so the number in an error is the line's place in
        // the file.
        ++number;
        if (line.empty()) continue;
        // With exceptions turned off, malformed JSON yields a discarded value, which the next test
        // turns into an error.
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_discarded() || !entry.is_object() || entry.value("log", "") != kLogKind ||
            !entry.contains("outputs") || !entry["outputs"].is_array()) {
            error = "line " + std::to_string(number) + " is not an entry of a de-identification log";
            return false;
        }
        for (const nlohmann::json& output : entry["outputs"]) {
            const std::string file = output.value("file", "");
            const std::string wanted = output.value("sha256", "");
            ++check.files;
            std::string unread;
            const auto digest = sha256OfFile(file, unread);
            if (!digest)
                check.problems.push_back(file + ": cannot be read");
            else if (*digest != wanted)
                check.problems.push_back(file + ": differs from the file the log describes");
        }
    }
    return true;
}

}  // namespace ecgplug::host
