// Internal: the read catalogues behind efGetData, driven by the item table.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "items/item_table.h"
#include "record/record_view.h"

namespace ecgplug {

// One item out of a record served by the `layout` catalogue (a record of neither
// layout is served by the Compact one, whose items find no block) into `buffer`.
// A null buffer asks for the item's size; 0 is the only failure, also for a code
// the catalogue does not know.
std::int32_t readItem(items::Layout layout, RecordView& view, std::uint16_t code, std::int32_t index,
                      void* buffer, std::int32_t bufferSize);

}  // namespace ecgplug
