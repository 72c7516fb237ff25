/*
 * Changes one item of a record in memory and then saves the file. writableItem finds the row that
 * permits the write, and applyEdit stores the value and brings the checksum up to date. The file
 * itself is touched in saveEdit, so an edit that fails earlier leaves it as it was.
 * refuseDamagedRecord has to run before applyEdit, because it judges the checksum found when the
 * record was opened.
 */
#include "record_edit.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "console.h"
#include "exit_codes.h"
#include "item_values.h"
#include "text_encoding.h"

namespace ecgcli {

namespace {

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Item 3602 answers 0 whether or not it rewrote the field: read it back instead.
bool variableTextHolds(HostRecord& record, const ItemDescription& item, const std::vector<std::uint8_t>& value) {
    const auto stored = readItemJson(record, item);
    if (stored.is_null()) return false;
    // The wanted bytes lose their outer spaces and are converted to UTF-8 to compare with the text
    // read back, so " AB " counts as stored when the record reads "AB".
    const std::string wanted(value.begin(), value.end());
    return stored["value"].get<std::string>() == recordTextToUtf8(trimSpaces(wanted));
}

}  // namespace

// The exit code is set up front for the failing returns. It still holds kExitUsage on success, so
// the returned pointer is what tells the two apart.
const ItemDescription* writableItem(std::string_view itemText, Layout layout, std::string& error, int& exitCode) {
    exitCode = kExitUsage;
    const auto code = itemCodeFromText(itemText);
    if (!code) {
        error = "unknown item '" + std::string(itemText) + "' (give a code such as 3470 or a name such as name)";
        return nullptr;
    }
    if (const ItemDescription* item = findWriteItem(*code, layout)) return item;
    // This second lookup only chooses the message: an item writable in the other layout is
    // reported differently from one writable in neither.
    const bool otherLayout = findWriteItem(*code, layout == Layout::Compact ? Layout::Extended : Layout::Compact);
    error = "item " + itemLabel(*code) +
            (otherLayout ? " cannot be written in " + std::string(layoutName(layout)) + " records"
                         : " cannot be written");
    return nullptr;
}

// The order matters: the checksum must cover the new value, and the layout test must see the
// record as it would be saved. After a false return the record in memory may already be changed,
// so it must not be saved.
bool applyEdit(HostRecord& record, const ItemDescription& item, const std::vector<std::uint8_t>& value,
               std::string& error, int& exitCode) {
    exitCode = kExitBadRecord;
    const std::int32_t answer = writeItem(record, item.code, value);
    const bool stored =
        item.write == WriteForm::VariableText ? variableTextHolds(record, item, value) : answer > 0;
    if (!stored) {
        error = "the library did not store item " + itemLabel(item.code);
        return false;
    }
    if (!updateChecksum(record)) {
        error = "the library could not update the checksum";
        return false;
    }
    if (!isValidRecord(record)) {
        error = "writing item " + itemLabel(item.code) + " would leave a record of neither layout; file not changed";
        return false;
    }
    exitCode = kExitOk;
    return true;
}

int saveEdit(const std::string& path, const HostRecord& record, const OpenedRecord& opened, const EditOptions& edit) {
    std::string error;
    std::string backup;
    if (!saveRecordFile(path, record, opened.file, !edit.noBackup, edit.force, error, backup)) {
        reportFileError(path, error);
        return kExitFileError;
    }
    return kExitOk;
}

bool refuseDamagedRecord(const std::string& path, const OpenedRecord& opened, const EditOptions& edit,
                         int& exitCode) {
    if (!checksumDiffers(opened.probe)) return false;
    // With `force` the difference is still reported, as a warning, and `exitCode` is left alone.
    if (edit.force) {
        reportFileError(path, "warning: " + checksumProblem(opened.probe) + "; editing anyway (--force)");
        return false;
    }
    reportFileError(path, checksumProblem(opened.probe) +
                              ": the record may be damaged; not edited (give --force to edit it anyway)");
    exitCode = kExitBadRecord;
    return true;
}

// Reads the item again instead of echoing the requested value, so the line shows what the record
// really holds. An item that has no read row, or gives no object when read, prints "(written)".
void printEdited(const std::string& path, HostRecord& record, Layout layout, std::uint16_t code) {
    const ItemDescription* item = findReadItem(code, layout);
    const nlohmann::json read = item == nullptr ? nlohmann::json() : readItemJson(record, *item);
    const std::string shown = read.is_object() ? displayValue(read["value"]) : "(written)";
    std::printf("%s: %s = %s\n", path.c_str(), itemLabel(code).c_str(), shown.c_str());
}

}  // namespace ecgcli
