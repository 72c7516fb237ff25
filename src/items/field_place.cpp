/*
 * Turns a block and an offset into a pointer to record bytes, testing for an absent block before
 * adding the offset.
 */
#include "field_place.h"

#include "record/record_context.h"
#include "record/record_view.h"

namespace ecgplug {

std::uint8_t* locateField(RecordView& view, FieldPlace place, int width) {
    const std::int64_t block = blockStart(view, place.block);
    if (block == kNoBlock) return nullptr;
    return recordSpan(view.ctx, block + place.offset, width);
}

}  // namespace ecgplug
