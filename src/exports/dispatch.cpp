#include "dispatch.h"

#include "items/read/read_catalogue.h"
#include "items/write/write_catalogue.h"
#include "record/layout.h"
#include "wave/decode.h"

namespace ecgplug {

namespace {

std::int32_t answerValidity(RecordContext* ctx) {
    // Both tests always run: each removes an "HDR" prefix of its own.
    const int compact = isCompactLayout(ctx);
    const int extended = isExtendedLayout(ctx);
    return (compact == 1 || extended == 1) ? 1 : 0;
}

}  // namespace

std::int32_t dispatchItem(Direction direction, RecordContext* ctx, std::uint32_t item, std::int32_t index,
                          void* buffer, std::int32_t bufferSize) {
    if (ctx == nullptr) return 0;
    const std::uint16_t code = static_cast<std::uint16_t>(item & 0xFFFFu);
    if (code == ECGPLUG_ITEM_VALIDITY) return answerValidity(ctx);
    if (code == ECGPLUG_ITEM_DECODE) return decodeWaveforms(ctx, buffer, bufferSize);

    const bool extended = isExtendedLayout(ctx) == 1;
    if (direction == Direction::Read) {
        return extended ? readItemExtended(ctx, code, index, buffer, bufferSize)
                        : readItemCompact(ctx, code, index, buffer, bufferSize);
    }
    return extended ? writeItemExtended(ctx, code, index, buffer, bufferSize)
                    : writeItemCompact(ctx, code, index, buffer, bufferSize);
}

}  // namespace ecgplug
