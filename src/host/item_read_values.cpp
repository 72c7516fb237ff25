// Reading side of item_values.h.
#include <cstring>

#include <nlohmann/json.hpp>

#include "host/field_items.h"
#include "host/item_values.h"
#include "host/record_date.h"
#include "host/text_encoding.h"

namespace ecgplug::host {

namespace {

using nlohmann::json;

// Item 4077 counts the mark entries that items 4078 and 4079 index.
constexpr std::uint16_t kMarkCountItem = 4077;
// Item 3717 answers whenever the beat table exists, even when it is empty.
// The variable text holds at most 255 bytes; one more for the terminator.
constexpr std::int32_t kVariableTextBuffer = 256;

// Low byte first: 0x34, 0x12 gives 0x1234. The caller makes sure that at + 1 is inside the buffer.
std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string textOf(const std::vector<std::uint8_t>& bytes) {
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return recordTextToUtf8(untilZero(view));
}

json numberList(const std::vector<std::uint8_t>& bytes, bool isSigned) {
    json list = json::array();
    // Takes whole pairs only, so 5 bytes give 2 numbers. The bytes FF FF read as -1 when signed
    // and as 65535 when not.
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const std::uint16_t value = u16At(bytes, at);
        if (isSigned) list.push_back(static_cast<std::int16_t>(value));
        else list.push_back(value);
    }
    return list;
}

// One element's value from the bytes the item delivered.
json valueOf(const ItemDescription& item, const std::vector<std::uint8_t>& bytes) {
    // The cases index without checking. readElement has already turned away answers shorter than
    // leastBytes, so a new form that looks at fixed positions needs its minimum there as well.
    switch (item.read) {
        case ReadForm::Text:
        case ReadForm::VariableText: return textOf(bytes);
        case ReadForm::Byte: return bytes[0];
        case ReadForm::Number: return u16At(bytes, 0);
        case ReadForm::SignedNumber: return static_cast<std::int16_t>(u16At(bytes, 0));
        // A byte vector becomes a JSON array of numbers, not a string.
        case ReadForm::Bytes: return json(bytes);
        case ReadForm::Entries: {
            json table = json::array();
            const auto size = static_cast<std::size_t>(item.entrySize);
            // A tail shorter than one entry is left out: 10 bytes with an entrySize of 4 give 2
            // entries. entrySize must be above 0, or the loop would not move on.
            for (std::size_t at = 0; at + size <= bytes.size(); at += size)
                table.push_back(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                          bytes.begin() + static_cast<std::ptrdiff_t>(at + size)));
            return table;
        }
        case ReadForm::NumberPair: return json::array({u16At(bytes, 0), u16At(bytes, 2)});
        case ReadForm::Date: {
            // A date that isoDate gives no text for becomes null; readItemJson still shows its
            // parts.
            const auto iso = isoDate(dateFromItem(bytes));
            return iso ? json(*iso) : json(nullptr);
        }
        case ReadForm::Float: {
            float value;
            // memcpy because the buffer promises no alignment for a float; the bytes are taken in
            // the machine's own order.
            std::memcpy(&value, bytes.data(), sizeof value);
            return value;
        }
        case ReadForm::NumberList:
        case ReadForm::Samples: return numberList(bytes, item.read == ReadForm::Samples);
        case ReadForm::None: break;
    }
    return nullptr;
}

// Smallest number of bytes each form needs before valueOf may look at them.
std::size_t leastBytes(ReadForm form) {
    switch (form) {
        case ReadForm::Byte:
        case ReadForm::Text:
        case ReadForm::VariableText:
        case ReadForm::Bytes: return 1;
        case ReadForm::Number:
        case ReadForm::SignedNumber: return 2;
        case ReadForm::NumberPair:
        case ReadForm::Float: return 4;
        case ReadForm::Date: return 6;
        // The list forms need no minimum, since their loops stop before an incomplete element.
        default: return 0;
    }
}

std::optional<std::vector<std::uint8_t>> readElement(HostRecord& record, const ItemDescription& item,
                                                     std::int32_t index) {
    if (item.read == ReadForm::VariableText) {
        // The size query answers the field's length, which leaves no room for the
        // terminator; a full-size buffer keeps the last character.
        std::vector<std::uint8_t> buffer(kVariableTextBuffer, 0);
        if (efGetData(contextOf(record), item.code, index, buffer.data(), kVariableTextBuffer) <= 0)
            return std::nullopt;
        return buffer;
    }
    auto bytes = readItem(record, item.code, index);
    // An answer too short for its form counts as no answer, which keeps valueOf inside the buffer.
    if (bytes && bytes->size() < leastBytes(item.read)) return std::nullopt;
    return bytes;
}

json indexedValue(HostRecord& record, const ItemDescription& item) {
    json list = json::array();
    // Header groups have a fixed count, so an absent group leaves a null in its place and the list
    // position stays the group number. If all six are absent, the whole value is null.
    if (item.indexing == Indexing::HeaderGroup) {
        bool any = false;
        for (std::int32_t group = 0; group < kHeaderGroups; ++group) {
            const auto bytes = readElement(record, item, group);
            any = any || bytes.has_value();
            list.push_back(bytes ? valueOf(item, *bytes) : json(nullptr));
        }
        return any ? list : json(nullptr);
    }
    // For the other indexed items the count comes from the record itself. Without a readable count
    // there is no value, but a count of 0 gives an empty list.
    const auto count = readItem(record, kMarkCountItem);
    if (!count || count->size() < 2) return nullptr;
    for (std::int32_t entry = 0; entry < u16At(*count, 0); ++entry) {
        const auto bytes = readElement(record, item, entry);
        list.push_back(bytes ? valueOf(item, *bytes) : json(nullptr));
    }
    return list;
}

}  // namespace

json readItemJson(HostRecord& record, const ItemDescription& item) {
    json value;
    json parts;
    // Three ways lead to a value: a list over the index, a single element, or the empty beat
    // table. An item that fits none of them gives null, which itemsDocument reports as unanswered.
    if (item.indexing != Indexing::None) {
        value = indexedValue(record, item);
    } else if (const auto bytes = readElement(record, item, 0)) {
        value = valueOf(item, *bytes);
        if (item.read == ReadForm::Date) {
            // The parts are kept next to the text so that a date without an ISO form still shows
            // what the record holds.
            const RecordDate date = dateFromItem(*bytes);
            parts = {{"year", date.year}, {"month", date.month}, {"day", date.day},
                     {"hour", date.hour}, {"minute", date.minute}};
        }
    } else if (item.read == ReadForm::NumberList && readItem(record, kBeatCountItem)) {
        value = json::array();  // an empty beat table answers a size of 0
    } else {
        return nullptr;
    }
    // Only a date can pass with a null value, because only a date fills parts.
    if (value.is_null() && parts.is_null()) return nullptr;
    // An indexed item lists its form per index: a form of its own, so that every
    // form has one JSON type.
    const std::string form = std::string(readFormName(item.read)) + (item.indexing != Indexing::None ? "-by-index" : "");
    json answer = {{"name", item.name}, {"form", form}, {"value", value}};
    if (!parts.is_null()) answer["parts"] = parts;
    return answer;
}

nlohmann::json itemsDocument(HostRecord& record, Layout layout, bool withSamples) {
    nlohmann::json items = nlohmann::json::object();
    nlohmann::json unanswered = nlohmann::json::array();
    for (const ItemDescription& item : itemCatalogue()) {
        // Each code has a row per layout, so this test keeps the other layout's row from being
        // asked. Layout Neither has no bit, and both lists stay empty.
        if (item.read == ReadForm::None || (item.readLayouts & layoutBit(layout)) == 0) continue;
        // Samples left out on request are not listed as unanswered.
        if (item.read == ReadForm::Samples && !withSamples) continue;
        nlohmann::json value = readItemJson(record, item);
        if (value.is_null()) unanswered.push_back(item.code);
        else items[std::to_string(item.code)] = std::move(value);
    }
    return {{"items", items}, {"unanswered", unanswered}};
}

// Calls itself for nested lists, which appear in brackets: [[1,2],[3,4]] becomes "[1 2] [3 4]". A
// null inside a list shows as "-".
std::string displayValue(const json& value, std::size_t maxElements) {
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_array()) return value.dump();
    std::string text;
    std::size_t shown = 0;
    for (const json& element : value) {
        // Checked before an element is added, so a list of exactly maxElements has no cut mark.
        // With the default of 16, a list of 20 shows 16 values and then " ... (20 values)".
        if (shown == maxElements) {
            text += " ... (" + std::to_string(value.size()) + " values)";
            break;
        }
        if (shown++ != 0) text += ' ';
        text += element.is_array() ? "[" + displayValue(element, maxElements) + "]" : displayValue(element);
    }
    // An empty list gives "(none)", and so does a list whose one element is an empty text.
    return text.empty() ? "(none)" : text;
}

}  // namespace ecgplug::host
