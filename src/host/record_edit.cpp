/*
 * Finds the catalogue row for a write item and applies one edit to the record in memory. A row
 * from writableItem goes to applyEdit, which writes, confirms the value was stored, renews the
 * checksum and tests the layout, in that order.
 */
#include "host/record_edit.h"

#include <nlohmann/json.hpp>

#include "host/item_values.h"
#include "host/text_encoding.h"

namespace ecgplug::host {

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
    const std::string wanted(value.begin(), value.end());
    // Spaces at either end of the wanted value do not count, and both sides are compared as UTF-8.
    return stored["value"].get<std::string>() == recordTextToUtf8(trimSpaces(wanted));
}

}  // namespace

const ItemDescription* writableItem(std::string_view itemText, Layout layout, std::string& error) {
    const auto code = itemCodeFromText(itemText);
    if (!code) {
        error = "unknown item '" + std::string(itemText) + "' (give a code such as 3470 or a name such as name)";
        return nullptr;
    }
    if (const ItemDescription* item = findWriteItem(*code, layout)) return item;
    // The second lookup only picks the message: an item writable in the other layout is told apart
    // from one writable in neither.
    const bool otherLayout = findWriteItem(*code, layout == Layout::Compact ? Layout::Extended : Layout::Compact);
    error = "item " + itemLabel(*code) +
            (otherLayout ? " cannot be written in " + std::string(layoutName(layout)) + " records"
                         : " cannot be written");
    return nullptr;
}

// On false the record in memory may already hold the new value, so the caller must not save it.
bool applyEdit(HostRecord& record, const ItemDescription& item, const std::vector<std::uint8_t>& value,
               std::string& error) {
    const std::int32_t answer = writeItem(record, item.code, value);
    const bool stored =
        item.write == WriteForm::VariableText ? variableTextHolds(record, item, value) : answer > 0;
    if (!stored) {
        error = "the library did not store item " + itemLabel(item.code);
        return false;
    }
    // This has to follow the write, which changes bytes the checksum covers.
    if (!updateChecksum(record)) {
        error = "the library could not update the checksum";
        return false;
    }
    if (!isValidRecord(record)) {
        error = "writing item " + itemLabel(item.code) + " would leave a record of neither layout; file not changed";
        return false;
    }
    return true;
}

}  // namespace ecgplug::host
