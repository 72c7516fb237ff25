// Internal: the write catalogues behind efSetData, driven by the item table.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "items/item_table.h"

namespace ecgplug {

// One item from `buffer` into a record served by the `layout` catalogue (a record
// of neither layout is served by the Compact one). A null buffer asks for the
// item's size; 0 is the only failure, also for a code the catalogue does not know.
std::int32_t writeItem(items::Layout layout, RecordContext* ctx, std::uint16_t code, std::int32_t index,
                       void* buffer, std::int32_t bufferSize);

inline std::int32_t writeItemCompact(RecordContext* ctx, std::uint16_t code, std::int32_t index, void* buffer,
                                     std::int32_t bufferSize) {
    return writeItem(items::Layout::Compact, ctx, code, index, buffer, bufferSize);
}

inline std::int32_t writeItemExtended(RecordContext* ctx, std::uint16_t code, std::int32_t index, void* buffer,
                                      std::int32_t bufferSize) {
    return writeItem(items::Layout::Extended, ctx, code, index, buffer, bufferSize);
}

}  // namespace ecgplug
