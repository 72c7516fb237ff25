/*
 * Turns a block number into a pointer by testing the record's layout, then adding a fixed offset
 * or, for block 3, one computed from the record's own length bytes. The layout tests can strip a
 * prefix in place, so a call may shift the record's bytes under pointers obtained earlier.
 */
#include "block_locator.h"

#include "byte_order.h"
#include "layout.h"
#include "record_context.h"

namespace ecgplug {

std::uint8_t* locateBlock(RecordContext* ctx, std::uint16_t blockId) {
    if (isCompactLayout(ctx) == 1) {
        std::uint8_t* record = recordBytes(ctx);
        switch (blockId) {
            case 0: return record;
            case 1: return record + kBlock1Offset;
            case 2: return record + kCompactBlock2Offset;
            case 3: return record + 316 + record[kCompactTextLengthOffset];
            default: return nullptr;
        }
    }
    if (isExtendedLayout(ctx) == 1) {
        std::uint8_t* record = recordBytes(ctx);
        switch (blockId) {
            case 0: return record;
            case 1: return record + kBlock1Offset;
            case 2: return record + kExtendedBlock2Offset;
            case 3: {
                // The layout test has checked that the extraLength word is inside.
                const int textLength = record[kExtendedTextLengthOffset];
                // With a text length of 10 and an extra length of 4, the word is at 344 and block
                // 3 at 350.
                return record + 336 + textLength + loadBe16(record + 334 + textLength);
            }
            default: return nullptr;
        }
    }
    return nullptr;
}

}  // namespace ecgplug
