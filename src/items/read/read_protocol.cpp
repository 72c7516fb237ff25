#include "read_protocol.h"

#include <cstring>

#include "record/block_locator.h"
#include "record/record_context.h"

namespace ecgplug::reading {

const std::uint8_t* fieldInBlock(RecordContext* ctx, const std::uint8_t* block, int offset, int width) {
    if (block == nullptr) return nullptr;
    return recordSpan(ctx, recordOffsetOf(ctx, block) + offset, width);
}

const std::uint8_t* locateField(RecordContext* ctx, FieldPlace place, int width) {
    return fieldInBlock(ctx, locateBlock(ctx, place.block), place.offset, width);
}

std::int32_t deliver(const ReadRequest& request, const std::uint8_t* value, int written, int size) {
    if (request.buffer == nullptr) return size;
    if (request.bufferSize < size) return 0;
    std::memcpy(request.buffer, value, static_cast<std::size_t>(written));
    return size;
}

int cutCount(std::int32_t bufferSize, int limit) {
    if (bufferSize <= 0) return 0;
    return bufferSize < limit ? static_cast<int>(bufferSize) : limit;
}

}  // namespace ecgplug::reading
