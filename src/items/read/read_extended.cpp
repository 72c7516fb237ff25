// The read catalogue of Extended records. A record of both layouts comes here too,
// while its blocks are located by the Compact rule.
#include "items/fields.h"
#include "read_catalogue.h"
#include "read_forms.h"
#include "wave_items.h"

namespace ecgplug {

// Maps each item code straight to a form and a field, with no table lookup: the switch is the
// catalogue. Fixed fields go to the forms through the request r, while wave, header group, beat
// and mark items go to their own functions with the raw buffer and size. inBlock0, inBlock1 and
// inBlock2 tie an offset to its block. Names from f belong to this layout's field set; the block 0
// names come from fields directly.
std::int32_t readItemExtended(RecordContext* ctx, std::uint32_t item, std::int32_t index, void* buffer,
                              std::int32_t bufferSize) {
    using namespace reading;
    constexpr const fields::LayoutFields& f = fields::kExtended;
    const ReadRequest r{ctx, static_cast<std::uint8_t*>(buffer), bufferSize};
    switch (item) {
        case 3001: return readTextSizedFirst(r, inBlock0(fields::kText3001), 12);
        case 3002: return readWholeText(r, inBlock1(f.text3002), 21);
        // The field of 3209 goes first and that of 3208 second, against the order of their codes.
        // Items 3208 and 3209 give the same two fields raw, 3 bytes each.
        case 3003: return readTwoNumbers(r, inBlock1(f.digits3209), inBlock1(f.digits3208));
        case 3004: return readCodeCharacter(r, inBlock1(f.code3004), CodeForm::Stored);
        // Two stored bytes come out as four, the last two zero, so the size answer is 4 and not 2.
        case 3005: return readRawPadded(r, inBlock1(f.raw3005), 2, 4);
        case 3006: return readRaw(r, inBlock1(f.raw3006), 3);
        case 3007: return readRaw(r, inBlock1(f.raw3007), 3);
        case 3009: return readDate(r, inBlock0(fields::kFirstDate), YearWindow::First);
        case 3010: return readRaw(r, inBlock1(f.byte3010), 1);
        case 3011: return readRaw(r, inBlock1(f.byte3011), 1);
        case 3012: return readText(r, inBlock1(f.text3012), 11);
        case 3016: return readText(r, inBlock1(f.text3016), 21);
        case 3017: return readText(r, inBlock1(f.text3017), 21);
        // Two codes share one field and one form; a change to either changes both unless the cases
        // are split.
        case 3019:
        case 3838: return readRaw(r, inBlock1(f.raw3019), 2);
        case 3208: return readRaw(r, inBlock1(f.digits3208), 3);
        case 3209: return readRaw(r, inBlock1(f.digits3209), 3);
        case 3210: return readRaw(r, inBlock2(f.raw3210), 2);
        case 3211: return readFourDigits(r, inBlock0(fields::kNumber3211));
        case 3280:
        case 3852:
        case 4089: return readDate(r, inBlock0(fields::kSecondDate), YearWindow::Second);
        // The one stored character is followed by a zero byte, which makes the size 2.
        case 3281: return readRawPadded(r, inBlock1(f.char3281), 1, 2);
        case 3306: return readRaw(r, inBlock1(f.byte3306), 1);
        // Nothing is read from the record, but the item still answers 0 when block 1 is absent.
        case 3307: return readConstant(r, 1, digitZeroText());
        // Widens one stored byte to a 16-bit number; item 3837 delivers the same byte unwidened,
        // with size 1.
        case 3346: return readByteAsU16(r, inBlock1(f.byte3346));
        case 3381: return readConstant(r, 0, emptyText());
        case 3382:
        case 4090: return readText(r, inBlock1(f.text3382), 21);
        case 3383: return readRawCut(r, inBlock0(fields::kRaw3383), 10);
        case 3470: return readText(r, inBlock1(f.text3470), 41);
        case 3508:
        case 3509: return readConstant(r, 1, emptyText());
        // Ten consecutive codes for ten consecutive 16-bit numbers, two bytes apart. Code 3582
        // reads at numbers3582 itself, 3585 at numbers3582 + 6 and 3591 at numbers3582 + 18. The
        // codes must stay without gaps for this arithmetic to hold.
        case 3582: case 3583: case 3584: case 3585: case 3586:
        case 3587: case 3588: case 3589: case 3590: case 3591:
            return readBigEndianU16(r, inBlock2(f.numbers3582 + 2 * static_cast<int>(item - 3582)));
        case 3596: return readBigEndianU16(r, inBlock2(f.number3596));
        case 3597: return readConstant(r, 2, hostU16(12));
        // Takes some bytes out of each entry of the table at table12. Item 3603 takes the other
        // selection from the same table, and 3607 gives the table whole, as stored.
        case 3598: return readEntryBytes(r, twelveEntryTails(f.table12));
        case 3599: return readConstant(r, 2, hostU16(8));
        // The eight-entry table does not exist in this layout: zeros of full size.
        case 3600: return readConstant(r, 2, zeroBytes(16));
        // Both this size and the text of 3602 start from the same place, textLength.
        case 3601: return readTextSizeU16(r, inBlock2(f.textLength));
        case 3602: return readTrimmedText(r, inBlock2(f.textLength));
        case 3603: return readEntryBytes(r, twelveEntryHeads(f.table12));
        case 3604: return readConstant(r, 2, zeroBytes(8));
        case 3607: return readRaw(r, inBlock2(f.table12), kTable12Bytes);
        case 3700: case 3701: case 3702: case 3703: case 3704: case 3705:
        case 3706: case 3707: case 3708: case 3709: case 3710: case 3711:
        case 3720:
            // The item code is passed on because one function serves this whole group, and also
            // 3730 to 3741 below.
            return readDecodedWaveItem(ctx, item, buffer, bufferSize);
        case 3712: case 3713: case 3714: case 3715: case 3716:
            return readHeaderGroupItem(ctx, item, index, buffer, bufferSize);
        case 3717: case 3718: case 3719:
            // The three beat items take no index; the scan limit is passed in its place, as the
            // last argument.
            return readBeatTableItem(ctx, item, buffer, bufferSize, kBeatScanLimit);
        // The constant depends on block 3, unlike its neighbour 3722, which depends on block 2.
        case 3721: return readConstant(r, 3, hostU16(kSampleRate));
        case 3722: return readConstant(r, 2, hostSingle(1.25f));
        // This constant already carries its block, so it needs no inBlock wrapper.
        case 3723: return readBigEndianU16(r, kSpanBeforeField);
        case 3724: return readBigEndianU16(r, kSpanAfterField);
        case 3725: case 3726: case 3727: case 3728: case 3729:
            return readHeaderGroupItem(ctx, item, index, buffer, bufferSize);
        case 3730: case 3731: case 3732: case 3733: case 3734: case 3735:
        case 3736: case 3737: case 3738: case 3739: case 3740: case 3741:
            return readDecodedWaveItem(ctx, item, buffer, bufferSize);
        case 3837: return readRaw(r, inBlock1(f.byte3346), 1);
        case 3839: return readRaw(r, inBlock1(f.raw3839), 2);
        case 4077: case 4078: case 4079:
            return readMarkTableItem(ctx, item, index, buffer, bufferSize);
        // An unlisted code ends as 0, so a new item stays unknown in this layout until it has a
        // case here.
        default: return 0;
    }
}

}  // namespace ecgplug
