// Editing a record as a host does: one write item through the write catalogue,
// then item 5001 for the checksum (saveRecordFile then replaces the file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_record.h"
#include "host/item_catalogue.h"
#include "host/record_open.h"

namespace ecgplug::host {

// The write row for an item given by code or name, for a record of `layout`.
// Null, with `error` set, when there is none (a usage fault).
const ItemDescription* writableItem(std::string_view itemText, Layout layout, std::string& error);

// Stores `value` (already checked against the item's form), recomputes the
// checksum, and makes sure the record still has a layout. False with `error`
// when the library refused or the record would be broken (a record fault).
bool applyEdit(HostRecord& record, const ItemDescription& item, const std::vector<std::uint8_t>& value,
               std::string& error);

}  // namespace ecgplug::host
