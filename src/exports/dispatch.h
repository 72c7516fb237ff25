// Internal: the routing shared by both exports.
#pragma once

#include <cstdint>

#include "ecgplug.h"

namespace ecgplug {

enum class Direction { Read, Write };

// Routes one call: 5000 (validity), 3836 (decode), then one Extended test picks
// the catalogue. Only the low 16 bits of `item` count. A null ctx answers 0.
std::int32_t dispatchItem(Direction direction, RecordContext* ctx, std::uint32_t item, std::int32_t index,
                          void* buffer, std::int32_t bufferSize);

}  // namespace ecgplug
