/*
 * Encodes the facts given about a recording into byte values for record items, gathering warnings
 * on the way. The texts go through addTextEdit, which shortens one until the encoder accepts it.
 * The date takes its own path: recordDateHolds decides between the date item and the variable
 * text, and both sourceNotesText and sourceFieldEdits ask it, so the two places agree.
 */
#include "host/field_items.h"
#include "host/source_fields.h"

#include "host/item_values.h"
#include "host/record_date.h"

namespace ecgplug::host {

namespace {

constexpr std::size_t kMinuteLength = 16;  // "YYYY-MM-DDTHH:MM": the date field keeps no seconds

// Drops whole UTF-8 characters from the end.
void dropLastCharacter(std::string& text) {
    // Continuation bytes look like 10xxxxxx, so bytes go until one of another form, the
    // character's lead byte, has gone too: for C3 A9, A9 is popped first and C3 ends the loop.
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) break;
    }
}

bool recordDateHolds(const std::string& dateTime) {
    std::string error;
    return !dateTime.empty() && parseIsoDate(dateTime.substr(0, kMinuteLength), error).has_value();
}

// Tries the whole text, then one character less each time, so the longest beginning that the
// encoder accepts is kept. An empty text, or a layout for which findWriteItem finds no item, adds
// neither edit nor warning.
void addTextEdit(std::uint16_t code, const char* label, std::string text, Layout layout, const std::string& source,
                 std::vector<FieldEdit>& edits, std::vector<std::string>& warnings) {
    const ItemDescription* item = findWriteItem(code, layout);
    if (item == nullptr || text.empty()) return;
    const std::size_t given = text.size();
    std::string error;
    for (;;) {
        if (auto value = writeBytesFromText(*item, text, error)) {
            if (text.size() != given)
                warnings.push_back(source + ": warning: the " + std::string(label) + " is cut to \"" + text +
                                   "\" to fit the record");
            edits.push_back({item, std::move(*value)});
            return;
        }
        // The empty text is itself tried before giving up. Without this exit the loop would not
        // end, since dropLastCharacter leaves an empty text as it is.
        if (text.empty()) break;
        dropLastCharacter(text);
    }
    warnings.push_back(source + ": warning: the " + std::string(label) + " is not kept: " + error);
}

}  // namespace

std::string sourceNotesText(const SourceFields& fields) {
    std::string text;
    if (!fields.dateTime.empty() && !recordDateHolds(fields.dateTime)) text = "Recorded: " + fields.dateTime;
    // Empty notes add no separator: "A: 1", "" and "B: 2" give "A: 1; B: 2".
    for (const std::string& note : fields.notes)
        if (!note.empty()) text += (text.empty() ? "" : "; ") + note;
    return text;
}

std::vector<FieldEdit> sourceFieldEdits(const SourceFields& fields, Layout layout, const std::string& source,
                                        std::vector<std::string>& warnings) {
    std::vector<FieldEdit> edits;
    addTextEdit(kIdItem, "id", fields.id, layout, source, edits, warnings);
    addTextEdit(kNameItem, "name", fields.name, layout, source, edits, warnings);
    if (recordDateHolds(fields.dateTime)) {
        std::string error;
        const ItemDescription* item = findWriteItem(kDateItem, layout);
        if (item != nullptr)
            if (auto value = writeBytesFromText(*item, fields.dateTime.substr(0, kMinuteLength), error))
                edits.push_back({item, std::move(*value)});
    }
    addTextEdit(kVariableTextItem, "variable text", sourceNotesText(fields), layout, source, edits, warnings);
    return edits;
}

}  // namespace ecgplug::host
