#include "field_place.h"

#include "record/block_locator.h"
#include "record/record_context.h"

namespace ecgplug {

std::uint8_t* fieldInBlock(RecordContext* ctx, const std::uint8_t* block, int offset, int width) {
    if (block == nullptr) return nullptr;
    return recordSpan(ctx, recordOffsetOf(ctx, block) + offset, width);
}

std::uint8_t* locateField(RecordContext* ctx, FieldPlace place, int width) {
    return fieldInBlock(ctx, locateBlock(ctx, place.block), place.offset, width);
}

}  // namespace ecgplug
