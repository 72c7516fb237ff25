// The write catalogue of Compact records (and of records of neither layout, whose
// items find no block and answer 0). Offsets come from the field map.
#include "items/fields.h"
#include "record/layout.h"
#include "text_rewrite.h"
#include "write_catalogue.h"
#include "write_forms.h"

namespace ecgplug {

// Ties each item number to one form and one place in the record. Nothing is tested here: the forms
// do their own null and size checks, and their answers go back to the caller unchanged. A width
// given in a case must fit its field, since it sets how many bytes are stored. Only item 3602 uses
// index.
std::int32_t writeItemCompact(RecordContext* ctx, std::uint32_t item, std::int32_t index, void* buffer,
                              std::int32_t bufferSize) {
    constexpr const fields::LayoutFields& f = fields::kCompact;
    const auto* source = static_cast<const std::uint8_t*>(buffer);
    switch (item) {
        case 3001: return writeIdTwice(ctx, source, bufferSize);
        case 3002: return writePaddedText(ctx, inBlock1(f.text3002), source, bufferSize);
        case 3003:
            // Shares its fields with items 3209 and 3208, in that order: the first number lands in
            // digits3209, the second in digits3208. A write of 3003 therefore replaces what those
            // two items stored.
            return writeTwoNumbers(ctx, inBlock1(f.digits3209), inBlock1(f.digits3208), source, bufferSize);
        case 3004: return writeCode(ctx, inBlock1(f.code3004), source, bufferSize);
        case 3005: return writeRaw(ctx, inBlock1(f.raw3005), 2, source, bufferSize);
        case 3006: return writeRaw(ctx, inBlock1(f.raw3006), 3, source, bufferSize);
        case 3007: return writeRaw(ctx, inBlock1(f.raw3007), 3, source, bufferSize);
        case 3009: return writeDate(ctx, inBlock0(fields::kFirstDate), source, bufferSize);
        case 3010: return writeRaw(ctx, inBlock1(f.byte3010), 1, source, bufferSize);
        case 3011: return writeRaw(ctx, inBlock1(f.byte3011), 1, source, bufferSize);
        case 3208: return writeRaw(ctx, inBlock1(f.digits3208), 3, source, bufferSize);
        case 3209: return writeRaw(ctx, inBlock1(f.digits3209), 3, source, bufferSize);
        case 3280:
        case 3852:
        // Three item numbers reach the same stored date, so a write through one is a write to all
        // three.
        case 4089: return writeDate(ctx, inBlock0(fields::kSecondDate), source, bufferSize);
        case 3281: return writeRaw(ctx, inBlock1(f.char3281), 1, source, bufferSize);
        case 3306: return writeRaw(ctx, inBlock1(f.byte3306), 1, source, bufferSize);
        case 3346: return writeLowByte(ctx, inBlock1(f.byte3346), source, bufferSize);
        case 3382:
        case 4090: return writeText(ctx, inBlock1(f.text3382), 21, source, bufferSize);
        case 3470: return writeText(ctx, inBlock1(f.text3470), 41, source, bufferSize);
        case 3582:
        case 3583:
        case 3584:
        case 3585:
        case 3586:
        case 3587:
        case 3588:
        case 3589:
        case 3590:
        case 3591:
            // The labels limit item to 3582 through 3591, so the unsigned subtraction cannot wrap.
            // With two bytes per number, 3584 lands 4 bytes past f.numbers3582 and 3591 lands 18
            // past it.
            return writeBe16(ctx, inBlock2(f.numbers3582 + 2 * static_cast<int>(item - 3582)), source,
                             bufferSize);
        case 3598: return writeTableBytes(ctx, twelveEntryTails(f.table12), source, bufferSize);
        case 3600: return writeTableBytes(ctx, eightEntryPairs(f.table8), source, bufferSize);
        // Stores the length byte alone; this case does not touch the text.
        case 3601: return writeLowByte(ctx, inBlock2(f.textLength), source, bufferSize);
        case 3602: return rewriteTextField(ctx, index, source, bufferSize);
        // Starts from f.table12 as item 3598 does, so both write into one table.
        case 3603: return writeTableBytes(ctx, twelveEntryHeads(f.table12), source, bufferSize);
        case 3604: return writeTableBytes(ctx, eightEntryHeads(f.table8), source, bufferSize);
        case 3840: return writeLowByte(ctx, inBlock1(f.byte3840), source, bufferSize);
        case 3841: return writeLowByte(ctx, inBlock1(f.byte3841), source, bufferSize);
        // Buffer and size play no part, and a result other than 1 is reported as 0.
        case ECGPLUG_ITEM_CHECKSUM: return updateChecksum(ctx) == 1 ? 1 : 0;
        default: return 0;
    }
}

}  // namespace ecgplug
