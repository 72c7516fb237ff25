// Internal: the steps that every read form shares. Blocks are located once per
// item: each lookup runs the layout tests, which may remove an "HDR" prefix.
#pragma once

#include <cstdint>

#include "read_forms.h"

namespace ecgplug::reading {

// The `width` record bytes of a field, or null when the record has no such block
// or the field does not lie wholly inside the record.
const std::uint8_t* locateField(RecordContext* ctx, FieldPlace place, int width);

// The same for a block already located; null for a null block.
const std::uint8_t* fieldInBlock(RecordContext* ctx, const std::uint8_t* block, int offset, int width);

// The fixed-size steps once the value is known: a null buffer answers `size`, a
// bufferSize below `size` answers 0, otherwise the first `written` bytes of
// `value` are copied and `size` is answered.
std::int32_t deliver(const ReadRequest& request, const std::uint8_t* value, int written, int size);

// Copy count: min(bufferSize, limit), or 0 when that is not positive.
int cutCount(std::int32_t bufferSize, int limit);

}  // namespace ecgplug::reading
