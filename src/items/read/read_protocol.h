// Internal: the steps that every read form shares.
#pragma once

#include <cstdint>

#include "read_forms.h"

namespace ecgplug::reading {

using ecgplug::locateField;

// The fixed-size steps once the value is known: a null buffer answers `size`, a
// bufferSize below `size` answers 0, otherwise the first `written` bytes of
// `value` are copied and `size` is answered.
std::int32_t deliver(const ReadRequest& request, const std::uint8_t* value, int written, int size);

// Copy count: min(bufferSize, limit), or 0 when that is not positive.
int cutCount(std::int32_t bufferSize, int limit);

}  // namespace ecgplug::reading
