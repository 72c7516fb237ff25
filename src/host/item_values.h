// Item values between the library's bytes and what people and scripts see: JSON
// for reading, and the bytes a write item takes from a value typed on the
// command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "host/host_record.h"
#include "host/item_catalogue.h"

namespace ecgplug::host {

// {"name", "form", "value"} (dates add "parts"), or null when the item does not
// answer. Waveform items answer only after a decode. Indexed items give a list
// over their index (header groups 0 to 5 with null for an absent group; mark
// entries 0 to count - 1).
nlohmann::json readItemJson(HostRecord& record, const ItemDescription& item);

// {"items": {"CODE": readItemJson, ...}, "unanswered": [CODE, ...]}: every item
// that the record's catalogue reads, in catalogue order; the decoded samples
// only `withSamples` (and only after a decode).
nlohmann::json itemsDocument(HostRecord& record, Layout layout, bool withSamples);

// The value alone, for tables: texts as they are, lists space-separated (cut
// after `maxElements`), null as "-".
std::string displayValue(const nlohmann::json& value, std::size_t maxElements = 16);

// The bytes (and the bufferSize) for write item `item` from `text`; nothing and
// `error` when the text does not fit the item.
std::optional<std::vector<std::uint8_t>> writeBytesFromText(const ItemDescription& item, std::string_view text,
                                                            std::string& error);

// The same for a write form named as the item table names it ("text",
// "fixed-text", "date", ...) and its width; nothing and `error` for a name no
// write form has.
std::optional<std::vector<std::uint8_t>> writeBytesForForm(std::string_view formName, int width,
                                                           std::string_view text, std::string& error);

}  // namespace ecgplug::host
