/*
 * Accepts the checksum item alone, answering 1 when the update returns 1; other items answer 0.
 */
#include "record/layout.h"
#include "write_catalogue.h"

namespace ecgplug {

std::int32_t writeItemExtended(RecordContext* ctx, std::uint32_t item, std::int32_t, void*, std::int32_t) {
    switch (item) {
        case ECGPLUG_ITEM_CHECKSUM: return updateChecksum(ctx) == 1 ? 1 : 0;
        default: return 0;
    }
}

}  // namespace ecgplug
