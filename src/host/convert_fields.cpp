/*
 * Turns a record's items into the converters' field list, then picks the identity out of that
 * list. readRecordFields queries the record; identityOf searches the finished list by name and
 * never touches the record. A patient field that is absent or not text becomes an empty string.
 */
#include "host/convert_fields.h"

#include <nlohmann/json.hpp>

#include "host/item_catalogue.h"
#include "host/item_values.h"

namespace ecgplug::host {

namespace {

using ecgplug::convert::FieldValue;

// Item table names of the fields that identify patient and recording.
constexpr const char* kPatientCodeField = "id";
constexpr const char* kPatientNameField = "name";
constexpr const char* kStartField = "date";

// The first match, or null. The pointer goes into `fields`, so it lasts only while that vector is
// unchanged.
const FieldValue* fieldNamed(const std::vector<FieldValue>& fields, const char* name) {
    for (const FieldValue& field : fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

// The const operator[] needs "value" to exist; readRecordFields ensures it, since its own
// non-const access adds a null member when there is none.
std::string textOf(const FieldValue* field) {
    if (field == nullptr || !field->item["value"].is_string()) return "";
    return field->item["value"].get<std::string>();
}

}  // namespace

std::vector<FieldValue> readRecordFields(HostRecord& record, Layout layout, std::vector<std::uint16_t>& unanswered) {
    std::vector<FieldValue> fields;
    for (const ItemDescription& item : itemCatalogue()) {
        // Items skipped here or by the layout test below are not counted as unanswered; that list
        // takes only reads that came back null.
        if (item.read == ReadForm::None || item.read == ReadForm::Samples) continue;
        if ((item.readLayouts & layoutBit(layout)) == 0) continue;
        nlohmann::json value = readItemJson(record, item);
        if (value.is_null()) {
            unanswered.push_back(item.code);
            continue;
        }
        // Must come before the push, which moves `value` away.
        std::string display = displayValue(value["value"], 1000);
        fields.push_back({item.code, item.name, std::move(value), std::move(display)});
    }
    return fields;
}

ecgplug::convert::Identity identityOf(const std::vector<FieldValue>& fields) {
    ecgplug::convert::Identity identity;
    identity.patientCode = textOf(fieldNamed(fields, kPatientCodeField));
    identity.patientName = textOf(fieldNamed(fields, kPatientNameField));
    const FieldValue* start = fieldNamed(fields, kStartField);
    // Only a calendar date has a string value; the parts of any other stay out.
    if (start != nullptr && start->item["value"].is_string() && start->item.contains("parts")) {
        const nlohmann::json& parts = start->item["parts"];
        // All five parts must be present as numbers: the const operator[] does not handle a
        // missing key, and get throws on another type.
        identity.start = ecgplug::convert::StartTime{parts["year"].get<int>(), parts["month"].get<int>(),
                                                     parts["day"].get<int>(), parts["hour"].get<int>(),
                                                     parts["minute"].get<int>()};
    }
    return identity;
}

}  // namespace ecgplug::host
