// ecgplug info FILE... [--json]: what a record holds, as a table or as JSON.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_info.h"
#include "console.h"
#include "host/convert_content.h"
#include "exit_codes.h"
#include "host/file_walk.h"
#include "host/item_values.h"
#include "record_report.h"
#include "host_names.h"

namespace ecgcli {

namespace {

using nlohmann::json;

// Fields the table shows, in this order (aliases of the same field left out).
constexpr std::uint16_t kTableTexts[] = {3001, 3470, 3002, 3382, 3012, 3016, 3017, 3602};
constexpr std::uint16_t kTableDates[] = {3009, 3280};
// The columns of printGroups, left to right. The first one also decides whether the group table is
// printed at all.
constexpr std::uint16_t kGroupItems[] = {3712, 3713, 3714, 3715, 3716};
// Printed as ordinary rows under the group table, not as columns of it.
constexpr std::uint16_t kGroupZeroPoints[] = {3725, 3726, 3727, 3728, 3729};
constexpr std::uint16_t kBlockTwoNumbers[] = {3582, 3583, 3584, 3585, 3586, 3587, 3588, 3589, 3590, 3591};
constexpr std::uint16_t kCounts[] = {3717, 4077, 3721, 3723, 3724};

// Two characters, four digits and the closing zero make 7 of the 8 bytes. Leading zeros are kept,
// so 31 gives 0x001f.
std::string hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// Trouble goes into the document itself and only ever worsens `exitCode`, so a script reading the
// JSON still gets one object for a file that could not be opened.
json recordJson(const std::string& path, const InfoOptions& options, int& exitCode) {
    json document = {{"file", path}};
    HostRecord record;
    int fileExit = kExitOk;
    std::string problem;
    const auto opened = openRecord(path, record, fileExit, true, &problem);
    if (!opened) {
        exitCode = worseExit(exitCode, fileExit);
        document["problem"] = problem;
        return document;
    }
    const RecordProbe& probe = opened->probe;
    // This replaces the whole document, "file" included, so anything added must come after it.
    document = factsDocument(path, probe, decodeWaveforms(record));
    // A truncated record still opened, so its facts and items are listed along with the problem.
    // The dereference relies on recordProblem having an answer for every truncated probe.
    if (probe.truncated) {
        document["problem"] = *recordProblem(probe);
        reportFileError(path, *recordProblem(probe));
        exitCode = worseExit(exitCode, kExitBadRecord);
    }
    if (checksumDiffers(probe)) warnOnChecksum(path, probe);
    // A merge at the top level: keys already set stay unless the items bring the same name.
    document.update(itemsDocument(record, probe.layout, !options.noSamples));
    return document;
}

// Labels are padded to 24 columns but not cut, so a longer one pushes its value to the right.
void printRow(const std::string& label, const std::string& value) {
    std::printf("  %-24s %s\n", label.c_str(), value.c_str());
}

void printItemRow(HostRecord& record, Layout layout, std::uint16_t code) {
    const ItemDescription* item = findReadItem(code, layout);
    // An item the layout's catalogue does not list gets no row, while one that is listed but
    // unanswered gets "(no answer)" below.
    if (item == nullptr) return;
    const json value = readItemJson(record, *item);
    std::string shown;
    // This test must come first: the branches after it index into `value`, and indexing a constant
    // JSON null throws.
    if (value.is_null()) {
        shown = "(no answer)";
    } else if (item->read == ReadForm::Text || item->read == ReadForm::VariableText) {
        // The quotes make empty texts and trailing spaces visible.
        shown = "\"" + displayValue(value["value"]) + "\"";
    } else if (item->read == ReadForm::Date && value["value"].is_null()) {
        // A stored date that no calendar has, say 30 February 2011 at 09:30, comes with a null
        // value and its raw parts. It is shown as 2011-02-30T09:30 with the remark, so the reader
        // sees what the record holds.
        const json& parts = value["parts"];
        char date[64];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d (not a calendar date)", parts["year"].get<int>(),
                      parts["month"].get<int>(), parts["day"].get<int>(), parts["hour"].get<int>(),
                      parts["minute"].get<int>());
        shown = date;
    } else {
        shown = displayValue(value["value"]);
    }
    printRow(itemLabel(code), shown);
}

// Each item answers with an array over the groups, so the table is turned round: the arrays are
// read first, one per column, and then printed one line per group.
void printGroups(HostRecord& record, Layout layout) {
    std::vector<json> columns;
    for (const std::uint16_t code : kGroupItems) {
        const ItemDescription* item = findReadItem(code, layout);
        // A null stands in for an item the layout lacks, which keeps the column numbers in step
        // with kGroupItems.
        columns.push_back(item == nullptr ? json() : readItemJson(record, *item));
    }
    if (columns.front().is_null()) return;  // no section, or no group 0
    std::string heading;
    for (const std::uint16_t code : kGroupItems) heading += std::to_string(code) + " " + itemName(code) + "  ";
    printRow("header groups", heading);
    for (std::size_t group = 0; group < kHeaderGroups; ++group) {
        std::string line;
        bool present = false;
        for (std::size_t column = 0; column < columns.size(); ++column) {
            const json& values = columns[column];
            // The null test guards the indexing after it. A column without an answer shows "-" in
            // each printed group.
            const bool has = !values.is_null() && !values["value"][group].is_null();
            present = present || has;
            char cell[32];
            // The heading puts a four-digit code and a space before the name, hence the 5: an
            // 8-letter name gives a cell of 13 characters, and both lines add two spaces, so the
            // columns stay aligned.
            const int width = static_cast<int>(std::string(itemName(kGroupItems[column])).size()) + 5;
            // The string made by dump() lives until this call ends, which is long enough for its
            // c_str().
            std::snprintf(cell, sizeof cell, "%*s  ", width, has ? values["value"][group].dump().c_str() : "-");
            line += cell;
        }
        // A group in which no column has a value is left out altogether.
        if (present) printRow("  group " + std::to_string(group), line);
    }
}

void printTable(const std::string& path, const InfoOptions&, int& exitCode) {
    HostRecord record;
    int fileExit = kExitOk;
    const auto opened = openRecord(path, record, fileExit, true);
    if (!opened) {
        exitCode = worseExit(exitCode, fileExit);
        return;
    }
    const RecordProbe& probe = opened->probe;
    const Layout layout = probe.layout;
    std::printf("%s\n", path.c_str());
    printRow("file", std::to_string(probe.fileBytes) + " bytes");
    printRow("valid (5000)", probe.valid ? "yes" : "no");
    printRow("layout", layoutName(layout));
    if (probe.totalLength) {
        std::string length = std::to_string(*probe.totalLength) + " bytes";
        if (probe.truncated) length += " (TRUNCATED: the file holds " + std::to_string(probe.fileBytes) + ")";
        printRow("record length", length);
    }
    if (probe.truncated) {
        reportFileError(path, *recordProblem(probe));
        exitCode = worseExit(exitCode, kExitBadRecord);
    }
    // The row grows by what is known. A stored 0x12ab that agrees with the bytes reads "0x12ab
    // stored, 0x12ab recomputed: matches"; without a recomputed sum the second half is absent.
    std::string checksum = probe.storedChecksum ? hex16(*probe.storedChecksum) + " stored" : "none stored";
    if (probe.recomputedChecksum)
        checksum += ", " + hex16(*probe.recomputedChecksum) + " recomputed: " +
                    (probe.storedChecksum == probe.recomputedChecksum ? "matches" : "DIFFERS");
    printRow("checksum", checksum);
    warnOnChecksum(path, probe);
    // Waveforms that do not decode are stated in the row but leave the exit code as it was.
    const bool decodes = decodeWaveforms(record);
    printRow("waveforms (3836)", decodes ? "decode: 12 leads of 5000 samples at 500 Hz" : "do not decode");

    std::printf(" texts\n");
    for (const std::uint16_t code : kTableTexts) printItemRow(record, layout, code);
    std::printf(" dates\n");
    for (const std::uint16_t code : kTableDates) printItemRow(record, layout, code);
    std::printf(" measurements\n");
    printGroups(record, layout);
    for (const std::uint16_t code : kGroupZeroPoints) printItemRow(record, layout, code);
    for (const std::uint16_t code : kBlockTwoNumbers) printItemRow(record, layout, code);
    std::printf(" beats and marks\n");
    for (const std::uint16_t code : kCounts) printItemRow(record, layout, code);
}

}  // namespace

int runInfo(const InfoOptions& options) {
    int exitCode = kExitOk;
    std::vector<WalkedPath> files;
    for (const std::string& named : options.files) {
        // Each name is expanded by itself, so a directory without records can be reported under
        // its own name and in its place in the order.
        const std::vector<WalkedPath> found = expandPaths({named}, options.everyFile);
        if (found.empty()) {
            // An entry with a problem takes the same path through the loop below as a file the
            // walk could not read.
            files.push_back({named, "is a directory without record files (*.rec; see --all-files)"});
            continue;
        }
        files.insert(files.end(), found.begin(), found.end());
    }
    // --pretty is one JSON document: an array, unless one file was named.
    const bool oneDocument = options.json && options.pretty;
    // A single object is printed only when one name was given and the walk returned that very
    // name. A directory holding one record still gives an array, because the path found differs
    // from the one named.
    const bool asArray = oneDocument && !(options.files.size() == 1 && files.size() == 1 && files[0].path == options.files[0]);
    const auto printJson = [&](const json& document, std::size_t index) {
        // Bytes that are not valid UTF-8 are replaced instead of making dump() throw, so one odd
        // text does not end the run. An indent of -1 keeps the document on one line, as JSON lines
        // need.
        const std::string text = document.dump(oneDocument ? 2 : -1, ' ', false, json::error_handler_t::replace);
        if (!asArray) {
            std::printf("%s\n", text.c_str());
            return;
        }
        std::string indented;
        // Every line after a break moves in by two spaces, to sit inside the array; the first line
        // gets its two from the format below.
        for (const char c : text) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
        // The index decides between the opening bracket and a comma, so every file must print
        // exactly one document, those with a problem too. Skipping file 0 would leave the array
        // without its bracket.
        std::printf("%s  %s", index == 0 ? "[\n" : ",\n", indented.c_str());
    };
    for (std::size_t index = 0; index < files.size(); ++index) {
        const WalkedPath& walked = files[index];
        const std::string& path = walked.path;
        if (!walked.problem.empty()) {
            reportFileError(path, walked.problem);
            exitCode = worseExit(exitCode, kExitFileError);
            if (options.json) printJson(json({{"file", path}, {"problem", walked.problem}}), index);
            continue;
        }
        if (options.json) {
            printJson(recordJson(path, options, exitCode), index);
        } else {
            printTable(path, options, exitCode);
        }
    }
    if (asArray) std::printf("%s", files.empty() ? "[]\n" : "\n]\n");
    // Output is buffered, so a write error such as a full disk may only show here, and must then
    // spoil the exit code.
    if (std::fflush(stdout) != 0) exitCode = worseExit(exitCode, kExitFileError);
    return exitCode;
}

}  // namespace ecgcli
