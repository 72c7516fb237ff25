#include "dispatch.h"

#include "items/read/read_catalogue.h"
#include "items/write/write_catalogue.h"
#include "record/record_view.h"
#include "wave/decode.h"

namespace ecgplug {

std::int32_t dispatchItem(Direction direction, RecordContext* ctx, std::uint32_t item, std::int32_t index,
                          void* buffer, std::int32_t bufferSize) {
    if (ctx == nullptr) return 0;
    const std::uint16_t code = static_cast<std::uint16_t>(item & 0xFFFFu);
    // The one view of the record for this call: every layout test, and so every
    // "HDR" prefix removal, runs through it.
    RecordView view = viewRecord(ctx);
    if (code == ECGPLUG_ITEM_VALIDITY) return recordIsValid(view);
    if (code == ECGPLUG_ITEM_DECODE) return decodeWaveforms(view, buffer, bufferSize);

    const items::Layout layout =
        servedLayout(view) == RecordLayout::Extended ? items::Layout::Extended : items::Layout::Compact;
    return direction == Direction::Read ? readItem(layout, view, code, index, buffer, bufferSize)
                                        : writeItem(layout, view, code, index, buffer, bufferSize);
}

}  // namespace ecgplug
