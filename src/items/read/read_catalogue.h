// Internal: the two read catalogues behind efGetData.
#pragma once

#include <cstdint>

#include "ecgplug.h"

namespace ecgplug {

// One item out of a Compact record (or of a record of neither layout) into
// `buffer`. A null buffer asks for the item's size; 0 is the only failure.
std::int32_t readItemCompact(RecordContext* ctx, std::uint32_t item, std::int32_t index, void* buffer,
                             std::int32_t bufferSize);

// The same for an Extended record.
std::int32_t readItemExtended(RecordContext* ctx, std::uint32_t item, std::int32_t index, void* buffer,
                              std::int32_t bufferSize);

}  // namespace ecgplug
