// Internal: the two write catalogues behind efSetData.
#pragma once

#include <cstdint>

#include "ecgplug.h"

namespace ecgplug {

// Stores one item from `buffer` into a Compact record (or a record of neither
// layout). 0 is the only failure; a write that answers 0 stores nothing.
std::int32_t writeItemCompact(RecordContext* ctx, std::uint32_t item, std::int32_t index, void* buffer,
                              std::int32_t bufferSize);

// The same for an Extended record.
std::int32_t writeItemExtended(RecordContext* ctx, std::uint32_t item, std::int32_t index, void* buffer,
                               std::int32_t bufferSize);

}  // namespace ecgplug
