// Internal: the rows of the item table, one per item code, in no particular
// order; items/item_table.h sorts them and answers questions about them.
#pragma once

#include "format/leads.h"
#include "format/samples.h"
#include "format/scale.h"
#include "format/section.h"
#include "items/fields.h"
#include "items/item_forms.h"

namespace ecgplug::items {

namespace build {

using fields::LayoutFields;

// fields::kAbsent is the offset a layout's field map holds for a field that layout lacks. Ask this
// before turning such an offset into a place, because the place helpers would otherwise be handed
// the marker as if it were a real position in the block.
constexpr bool present(int offset) { return offset != fields::kAbsent; }

// --- Read ways. ---

constexpr ReadWay raw(Shown shown, FieldPlace place, int width) {
    // Width serves twice, as the number of record bytes copied and as the answer to a null buffer,
    // so the two cannot drift apart. Forms that deliver more or fewer bytes than they read need a
    // builder of their own.
    return {.op = ReadOp::Raw, .shown = shown, .place = place, .width = width, .sizeAnswer = width};
}
// Width counts the bytes taken from the record and size the bytes delivered, so size must not be
// the smaller one. Item 3005 reads 2 bytes and delivers 4, the last two being 0; item 3281 reads
// one character and delivers it with a 0 byte behind it.
constexpr ReadWay rawPadded(Shown shown, FieldPlace place, int width, int size) {
    return {.op = ReadOp::RawPadded, .shown = shown, .place = place, .width = width, .size = size,
            .sizeAnswer = size};
}
// The answer is 2 although one record byte is read, since the caller receives a 16-bit number.
// Width stays 0 because the read form itself fixes how much is read.
constexpr ReadWay byteAsU16(FieldPlace place) {
    return {.op = ReadOp::ByteAsU16, .shown = Shown::Number, .place = place, .sizeAnswer = 2};
}
constexpr ReadWay bigEndianU16(FieldPlace place) {
    return {.op = ReadOp::BigEndianU16, .shown = Shown::Number, .place = place, .sizeAnswer = 2};
}
// Both the size answer and the shown entry size count the bytes picked out of an entry, not the
// entry's full length in the record. The total is the number of entries times the bytes picked
// from one.
constexpr ReadWay entryBytes(Shown shown, EntryTable table) {
    return {.op = ReadOp::EntryBytes, .shown = shown, .table = table, .entrySize = table.bytesPerEntry,
            .sizeAnswer = table.entries * table.bytesPerEntry};
}
// The value does not come from the record, but the block number still matters: it goes into the
// place so that the item is answered when the record has that block. The offset 0 is a filler. An
// entry size is passed where the bytes are shown as a table, as for item 3600 of Extended records:
// 16 zero bytes in entries of 2.
constexpr ReadWay constant(Shown shown, std::uint16_t block, ConstantValue value, int entrySize = 0) {
    return {.op = ReadOp::Constant, .shown = shown, .place = {block, 0}, .constant = value,
            .entrySize = entrySize, .sizeAnswer = value.size};
}
// Eight bytes are delivered: a 16-bit year, four single bytes and two 0 bytes. The window travels
// as a plain int in the option field and decides the century; a stored 80 reads as 2080 and a
// stored 81 as 1981.
constexpr ReadWay date(FieldPlace place, YearWindow window) {
    return {.op = ReadOp::Date, .shown = Shown::Date, .place = place, .option = static_cast<int>(window),
            .sizeAnswer = 8};
}
// The allowance is also the size answer, so a caller who asks first reserves room for the longest
// text, not for the one stored. Pass another op to keep this shape with a different text form, as
// items 3001 and 3002 do.
constexpr ReadWay text(FieldPlace place, int allowance, ReadOp op = ReadOp::Text) {
    return {.op = op, .shown = Shown::Text, .place = place, .width = allowance, .sizeAnswer = allowance};
}
// No place or width is set, because the item's own function finds its data. The option is a free
// number for that function; the beat-table items use it for their scan limit. The row must also
// name its Special, since this way does not say which function is meant.
constexpr ReadWay special(Shown shown, int sizeAnswer, int option = 0) {
    return {.op = ReadOp::Special, .shown = shown, .option = option, .sizeAnswer = sizeAnswer};
}

// --- Write ways. ---

constexpr WriteWay store(WriteOp op, Given given, FieldPlace place, int width, int bufferBytes) {
    // Width is what changes in the record and bufferBytes what the caller must supply, and the two
    // often differ. A date takes 8 bytes from the caller and fills 5 in the record; a low-byte
    // number takes 2 and fills 1.
    return {.op = op, .given = given, .place = place, .width = width, .bufferBytes = bufferBytes};
}
// For bytes stored unchanged, record width and caller buffer are the same number, so one argument
// sets both.
constexpr WriteWay storeRaw(Given given, FieldPlace place, int width) {
    return store(WriteOp::Raw, given, place, width, width);
}
// The width includes the terminating 0 byte, so a field of 21 takes at most 20 characters.
constexpr WriteWay storeText(FieldPlace place, int width) {
    return store(WriteOp::Text, Given::Text, place, width, width);
}
// Place and width keep their defaults here, as the table describes where the bytes go. The
// caller's buffer holds the picked bytes of the entries back to back, which is the same size that
// entryBytes answers for the same table.
constexpr WriteWay storeTable(EntryTable table) {
    return {.op = WriteOp::TableBytes, .given = Given::Bytes, .table = table,
            .bufferBytes = table.entries * table.bytesPerEntry};
}

// --- Rows. ---

// The same way for both layouts, made from each layout's field map; a field that
// a layout lacks leaves that layout without the item.
template <class Way, class Make>
constexpr std::array<Way, 2> perLayout(Make make) {
    // The order is a contract: rows are indexed by Layout, so the Compact way must come first and
    // the Extended way second. Way does not appear among the parameters and cannot be deduced,
    // which is why callers spell it out, as in perLayout<ReadWay>.
    return {make(fields::kCompact), make(fields::kExtended)};
}
// Suits ways that use no per-layout offset, such as constants, special items and fields of block 0
// that sit at one offset in both layouts.
template <class Way>
constexpr std::array<Way, 2> bothLayouts(Way way) { return {way, way}; }
// The default Way in the Extended slot has op None, which is how the table says that a layout does
// not know the code.
template <class Way>
constexpr std::array<Way, 2> compactOnly(Way way) { return {way, Way{}}; }
// Mirror of compactOnly: the empty way takes the first slot, because that slot belongs to Compact.
template <class Way>
constexpr std::array<Way, 2> extendedOnly(Way way) { return {Way{}, way}; }

// The write ways keep their defaults, WriteOp::None with Given::None, in both layouts, and that
// makes the item read-only.
constexpr ItemRow readOnly(std::uint16_t code, const char* name, std::array<ReadWay, 2> read) {
    return {.code = code, .name = name, .read = read};
}
// Read and write are independent arrays, so an item may be readable in both layouts and writable
// in one. Item 3600 does this: Extended records answer zeros for it but have no write way.
constexpr ItemRow readWrite(std::uint16_t code, const char* name, std::array<ReadWay, 2> read,
                            std::array<WriteWay, 2> write) {
    return {.code = code, .name = name, .read = read, .write = write};
}
// The row's kind selects the item's function, while the ways carry op Special, so the two have to
// be given together. Indexing is set for the items that use the index argument, 3712 to 3716 and
// 4078 to 4079; with the default the row declares no meaning for that argument.
constexpr ItemRow specialRead(std::uint16_t code, const char* name, Special kind, std::array<ReadWay, 2> read,
                              Indexing indexing = Indexing::None, Unit unit = Unit::None) {
    return {.code = code, .name = name, .special = kind, .indexing = indexing, .unit = unit, .read = read};
}

// 3582 + k: the k-th big-endian number of block 2.
constexpr ItemRow block2Number(std::uint16_t code, const char* name) {
    // The offset is computed from the code, so code must be 3582 or higher and the numbers must
    // lie back to back, two bytes apiece. For 3585 the distance is 3 and the field starts 6 bytes
    // after numbers3582; the last row, 3591, starts 18 bytes after it.
    return readWrite(code, name,
                     perLayout<ReadWay>([code](const LayoutFields& f) {
                         return bigEndianU16(inBlock2(f.numbers3582 + 2 * (code - 3582)));
                     }),
                     perLayout<WriteWay>([code](const LayoutFields& f) {
                         // Uses the same offset formula as the read way above; change both
                         // together, or a written number would be read back from another place.
                         return store(WriteOp::Be16, Given::Signed16, inBlock2(f.numbers3582 + 2 * (code - 3582)),
                                      2, 2);
                     }));
}

// The argument counts samples, while the size answer counts bytes, hence the factor 2 for signed
// 16-bit samples. No place is recorded, since the samples are copied out of the decoded WaveBlock
// and not out of the record, so item 3836 has to run first.
constexpr ItemRow decodedWave(std::uint16_t code, const char* name, int samples) {
    return specialRead(code, name, Special::DecodedWaveform, bothLayouts(special(Shown::Samples, 2 * samples)));
}

}  // namespace build

namespace detail {

using namespace build;
using fields::LayoutFields;

// The sample counts are taken from the format headers, so the size answers of the waveform items
// follow the decoder's own dimensions. A caller sizes buffers by these answers, so a separate
// number here could make the two disagree.
inline constexpr int kRhythmSamples = format::kFullRateSamples;        // per lead
inline constexpr int kReferenceSamples = format::kFullRateBeatSamples;  // per lead
inline constexpr int kLeads = format::kLeadCount;

// The row is taken by value, so the rename touches the copy that is returned. Item 4090 uses it:
// blockText builds the row with a null name, which has to be replaced because the name identifies
// the row on the command line and in the JSON.
constexpr ItemRow named(ItemRow row, const char* name) {
    row.name = name;
    return row;
}

// Block-1 byte read raw and written raw (3010, 3011, 3306).
template <int LayoutFields::*Field>
constexpr ItemRow rawByte(std::uint16_t code, const char* name) {
    // There is no check for an absent field here, so use it with fields that both layouts have.
    // The field is a template argument, which lets the lambdas do without a capture.
    return readWrite(code, name,
                     perLayout<ReadWay>([](const LayoutFields& f) { return raw(Shown::Byte, inBlock1(f.*Field), 1); }),
                     perLayout<WriteWay>([](const LayoutFields& f) { return storeRaw(Given::Byte, inBlock1(f.*Field), 1); }));
}

// A block-1 text read and written with the same allowance; absent in a layout that
// lacks the field.
template <int LayoutFields::*Field>
constexpr ItemRow blockText(std::uint16_t code, const char* name, int allowance) {
    // The check comes before the place is built, and an absent field yields an empty way, so that
    // layout reports the code as unknown instead of reading from a marker offset.
    return readWrite(code, name, perLayout<ReadWay>([allowance](const LayoutFields& f) {
                         return present(f.*Field) ? text(inBlock1(f.*Field), allowance) : ReadWay{};
                     }),
                     perLayout<WriteWay>([allowance](const LayoutFields& f) {
                         // Makes the same test as the read way, so that a layout can read and
                         // write the item or do neither.
                         return present(f.*Field) ? storeText(inBlock1(f.*Field), allowance) : WriteWay{};
                     }));
}

// Second date group: three codes share it.
constexpr ItemRow secondDate(std::uint16_t code, const char* name) {
    // The codes 3280, 3852 and 4089 address one stored group, so a write through one of them
    // changes what the other two read. The group takes 5 bytes in the record, while the caller
    // reads and writes the 8-byte form. Unlike item 3009, an all-zero group reads as 1900 here.
    return readWrite(code, name, bothLayouts(date(inBlock0(fields::kSecondDate), YearWindow::Second)),
                     bothLayouts(store(WriteOp::Date, Given::Date, inBlock0(fields::kSecondDate), 5, 8)));
}

// Block-1 byte read as a 16-bit number and written as the low byte of one.
template <int LayoutFields::*Field>
constexpr ItemRow lowByteNumber(std::uint16_t code, const char* name) {
    // The caller sees two bytes in both directions, though the record holds one. Numbers above 255
    // lose their high byte when written: 300 is 0x012C, so 0x2C is stored and 44 is read back.
    return readWrite(code, name, perLayout<ReadWay>([](const LayoutFields& f) {
                         return present(f.*Field) ? byteAsU16(inBlock1(f.*Field)) : ReadWay{};
                     }),
                     perLayout<WriteWay>([](const LayoutFields& f) {
                         // Width 1 is the byte stored and 2 is the size of the number the caller
                         // hands over.
                         return present(f.*Field) ? store(WriteOp::LowByte, Given::LowByte, inBlock1(f.*Field), 1, 2)
                                                  : WriteWay{};
                     }));
}

// Short form of raw() for a block-1 field. Like raw(), it does not test for an absent field, so
// pass offsets that exist in the layout.
constexpr ReadWay rawField(Shown shown, int offset, int width) { return raw(shown, inBlock1(offset), width); }

// The array counts its own rows and is built at compile time, so adding an item means adding a
// row. Codes and names have to stay unique. Several rows may describe the same stored bytes, such
// as 3019 and 3838, or 3382 and 4090; when a field moves, such rows follow through the shared
// field map.
inline constexpr auto kRows = std::to_array<ItemRow>({
    // Block 0 and block 1.
    readWrite(3001, "id",
              {text(inBlock0(fields::kText3001), 13, ReadOp::TextSizedFirst),
               text(inBlock0(fields::kText3001), 12, ReadOp::TextSizedFirst)},
              {store(WriteOp::IdTwice, Given::FixedText, inBlock0(fields::kText3001), 12, 12),
               store(WriteOp::IdText, Given::Text, inBlock0(fields::kText3001), 12, 12)}),
    readWrite(3002, "text-3002",
              perLayout<ReadWay>([](const LayoutFields& f) { return text(inBlock1(f.text3002), 21, ReadOp::WholeText); }),
              perLayout<WriteWay>([](const LayoutFields& f) {
                  // The caller gives up to 20 characters, and the 21-byte field is filled up with
                  // spaces. The read way counts on the same 21 bytes, as WholeText needs its full
                  // allowance.
                  return store(WriteOp::PaddedText, Given::PaddedText, inBlock1(f.text3002), 21, 21);
              })),
    readWrite(3003, "numbers-3003", perLayout<ReadWay>([](const LayoutFields& f) {
                  // The order is deliberate for callers: the first number comes from digits3209
                  // and the second from digits3208, the reverse of the code order. Five bytes are
                  // two 16-bit numbers and a closing 0 byte.
                  return ReadWay{.op = ReadOp::TwoNumbers, .shown = Shown::NumberPair, .place = inBlock1(f.digits3209),
                                 .second = inBlock1(f.digits3208), .sizeAnswer = 5};
              }),
              perLayout<WriteWay>([](const LayoutFields& f) {
                  // Keeps the order of the read way. Width is 3 because a number is stored as
                  // three decimal characters, so 72 needs a leading filler, while the caller's 5
                  // bytes match the form that is read.
                  return WriteWay{.op = WriteOp::TwoNumbers, .given = Given::NumberPair, .place = inBlock1(f.digits3209),
                                  .second = inBlock1(f.digits3208), .width = 3, .bufferBytes = 5};
              })),
    readWrite(3004, "code-3004",
              {ReadWay{.op = ReadOp::CodeCharacter, .shown = Shown::Text, .place = inBlock1(fields::kCompact.code3004),
                       .option = static_cast<int>(CodeForm::Digit), .sizeAnswer = 1},
               ReadWay{.op = ReadOp::CodeCharacter, .shown = Shown::Byte, .place = inBlock1(fields::kExtended.code3004),
                       .option = static_cast<int>(CodeForm::Stored), .sizeAnswer = 1}},
              perLayout<WriteWay>([](const LayoutFields& f) {
                  // Both layouts store the digit character as a number, but they read it
                  // differently: after writing the character 2, a Compact record answers the
                  // character 2 and an Extended one the byte value 2.
                  return store(WriteOp::Code, Given::Code, inBlock1(f.code3004), 1, 1);
              })),
    readWrite(3005, "bytes-3005",
              perLayout<ReadWay>([](const LayoutFields& f) { return rawPadded(Shown::Bytes, inBlock1(f.raw3005), 2, 4); }),
              perLayout<WriteWay>([](const LayoutFields& f) { return storeRaw(Given::Bytes, inBlock1(f.raw3005), 2); })),
    readWrite(3006, "bytes-3006",
              perLayout<ReadWay>([](const LayoutFields& f) { return rawField(Shown::Bytes, f.raw3006, 3); }),
              perLayout<WriteWay>([](const LayoutFields& f) { return storeRaw(Given::Bytes, inBlock1(f.raw3006), 3); })),
    readWrite(3007, "bytes-3007",
              perLayout<ReadWay>([](const LayoutFields& f) { return rawField(Shown::Bytes, f.raw3007, 3); }),
              perLayout<WriteWay>([](const LayoutFields& f) { return storeRaw(Given::Bytes, inBlock1(f.raw3007), 3); })),
    readWrite(3009, "date", bothLayouts(date(inBlock0(fields::kFirstDate), YearWindow::First)),
              bothLayouts(store(WriteOp::Date, Given::Date, inBlock0(fields::kFirstDate), 5, 8))),
    rawByte<&LayoutFields::byte3010>(3010, "byte-3010"),
    rawByte<&LayoutFields::byte3011>(3011, "byte-3011"),
    readWrite(3012, "text-3012",
              {ReadWay{.op = ReadOp::NoText, .shown = Shown::Text, .sizeAnswer = 0},
               text(inBlock1(fields::kExtended.text3012), 11)},
              extendedOnly(storeText(inBlock1(fields::kExtended.text3012), 11))),
    blockText<&LayoutFields::text3016>(3016, "text-3016", 21),
    blockText<&LayoutFields::text3017>(3017, "text-3017", 21),
    readOnly(3019, "bytes-3019",
             perLayout<ReadWay>([](const LayoutFields& f) { return rawField(Shown::Bytes, f.raw3019, 2); })),
    readWrite(3208, "digits-3208",
              perLayout<ReadWay>([](const LayoutFields& f) { return rawField(Shown::Text, f.digits3208, 3); }),
              perLayout<WriteWay>([](const LayoutFields& f) {
                  // Three characters go in unchanged, without a terminator. They share their bytes
                  // with item 3003, whose second number is read from this field.
                  return storeRaw(Given::Characters, inBlock1(f.digits3208), 3);
              })),
    readWrite(3209, "digits-3209",
              perLayout<ReadWay>([](const LayoutFields& f) { return rawField(Shown::Text, f.digits3209, 3); }),
              perLayout<WriteWay>([](const LayoutFields& f) {
                  // Same bytes as the first number of item 3003, so a write here changes that item
                  // too.
                  return storeRaw(Given::Characters, inBlock1(f.digits3209), 3);
              })),
    readOnly(3211, "digits-3211",
             bothLayouts(ReadWay{.op = ReadOp::FourDigits, .shown = Shown::Text, .place = inBlock0(fields::kNumber3211),
                                 .sizeAnswer = 4})),
    secondDate(3280, "second-date"),
    readWrite(3281, "character-3281",
              perLayout<ReadWay>([](const LayoutFields& f) { return rawPadded(Shown::Text, inBlock1(f.char3281), 1, 2); }),
              perLayout<WriteWay>([](const LayoutFields& f) {
                  // One character is stored, although the read delivers two bytes; the extra 0
                  // byte is made by the read and is not part of the record.
                  return storeRaw(Given::Characters, inBlock1(f.char3281), 1);
              })),
    rawByte<&LayoutFields::byte3306>(3306, "byte-3306"),
    readOnly(3307, "digit-3307", bothLayouts(constant(Shown::Text, 1, digitZeroText()))),
    lowByteNumber<&LayoutFields::byte3346>(3346, "number-3346"),
    readOnly(3381, "text-3381", bothLayouts(constant(Shown::Text, 0, emptyText()))),
    blockText<&LayoutFields::text3382>(3382, "text-3382", 21),
    readOnly(3383, "bytes-3383",
             bothLayouts(ReadWay{.op = ReadOp::RawCut, .shown = Shown::Bytes, .place = inBlock0(fields::kRaw3383),
                                 .width = 10, .sizeAnswer = 10})),
    blockText<&LayoutFields::text3470>(3470, "name", 41),
    readOnly(3508, "text-3508", bothLayouts(constant(Shown::Text, 1, emptyText()))),
    readOnly(3509, "text-3509", bothLayouts(constant(Shown::Text, 1, emptyText()))),
    readOnly(3837, "byte-3837",
             perLayout<ReadWay>([](const LayoutFields& f) { return rawField(Shown::Byte, f.byte3346, 1); })),
    readOnly(3838, "bytes-3838",
             perLayout<ReadWay>([](const LayoutFields& f) { return rawField(Shown::Bytes, f.raw3019, 2); })),
    readOnly(3839, "bytes-3839",
             perLayout<ReadWay>([](const LayoutFields& f) { return rawField(Shown::Bytes, f.raw3839, 2); })),
    lowByteNumber<&LayoutFields::byte3840>(3840, "number-3840"),
    lowByteNumber<&LayoutFields::byte3841>(3841, "number-3841"),
    readOnly(3842, "byte-3842", compactOnly(rawField(Shown::Byte, fields::kCompact.byte3842, 1))),
    secondDate(3852, "second-date-3852"),
    secondDate(4089, "second-date-4089"),
    named(blockText<&LayoutFields::text3382>(4090, nullptr, 21), "text-4090"),

    // Block 2 and the variable text field.
    readOnly(3210, "bytes-3210",
             perLayout<ReadWay>([](const LayoutFields& f) { return raw(Shown::Bytes, inBlock2(f.raw3210), 2); })),
    block2Number(3582, "number-3582"),
    block2Number(3583, "number-3583"),
    block2Number(3584, "number-3584"),
    block2Number(3585, "number-3585"),
    block2Number(3586, "number-3586"),
    block2Number(3587, "number-3587"),
    block2Number(3588, "number-3588"),
    block2Number(3589, "number-3589"),
    block2Number(3590, "number-3590"),
    block2Number(3591, "number-3591"),
    readOnly(3596, "number-3596",
             perLayout<ReadWay>([](const LayoutFields& f) { return bigEndianU16(inBlock2(f.number3596)); })),
    readOnly(3597, "lead-count", bothLayouts(constant(Shown::Number, 2, hostU16(12)))),
    readWrite(3598, "table-3598",
              perLayout<ReadWay>([](const LayoutFields& f) { return entryBytes(Shown::Entries, twelveEntryTails(f.table12)); }),
              perLayout<WriteWay>([](const LayoutFields& f) { return storeTable(twelveEntryTails(f.table12)); })),
    readOnly(3599, "stored-lead-count", bothLayouts(constant(Shown::Number, 2, hostU16(8)))),
    // The eight-entry table does not exist in Extended records: zeros of full size.
    readWrite(3600, "table-3600",
              {entryBytes(Shown::Entries, eightEntryPairs(fields::kCompact.table8)),
               constant(Shown::Entries, 2, zeroBytes(16), 2)},
              compactOnly(storeTable(eightEntryPairs(fields::kCompact.table8)))),
    readWrite(3601, "text-length",
              perLayout<ReadWay>([](const LayoutFields& f) {
                  // The read answers the length byte plus one, so a stored 10 gives 11. Item 3602
                  // starts from the same length byte to find its text.
                  return ReadWay{.op = ReadOp::TextSizeU16, .shown = Shown::Number, .place = inBlock2(f.textLength),
                                 .sizeAnswer = 2};
              }),
              perLayout<WriteWay>([](const LayoutFields& f) {
                  return store(WriteOp::LowByte, Given::LowByte, inBlock2(f.textLength), 1, 2);
              })),
    ItemRow{.code = 3602, .name = "variable-text", .special = Special::TextRewrite,
            .read = perLayout<ReadWay>([](const LayoutFields& f) {
                // The place is that of the length byte, not of the first character. The size
                // cannot be a fixed number, because it depends on the length and trimming of the
                // text in the record at hand.
                return ReadWay{.op = ReadOp::TrimmedText, .shown = Shown::VariableText, .place = inBlock2(f.textLength),
                               .sizeAnswer = kSizeDepends};
            }),
            .write = bothLayouts(WriteWay{.op = WriteOp::Special, .given = Given::VariableText, .bufferBytes = 255})},
    readWrite(3603, "table-3603",
              perLayout<ReadWay>([](const LayoutFields& f) { return entryBytes(Shown::Bytes, twelveEntryHeads(f.table12)); }),
              perLayout<WriteWay>([](const LayoutFields& f) { return storeTable(twelveEntryHeads(f.table12)); })),
    readWrite(3604, "table-3604",
              {entryBytes(Shown::Bytes, eightEntryHeads(fields::kCompact.table8)), constant(Shown::Bytes, 2, zeroBytes(8))},
              compactOnly(storeTable(eightEntryHeads(fields::kCompact.table8)))),
    readOnly(3605, "number-3605", compactOnly(bigEndianU16(inBlock2(fields::kCompact.number3605)))),
    readOnly(3607, "table-3607", perLayout<ReadWay>([](const LayoutFields& f) {
                 // The whole table is delivered as stored, so raw() computes the size but knows
                 // nothing about entries. The entry size is added afterwards so that readers of
                 // the table can split the bytes; items 3598 and 3603 give parts of the same
                 // entries.
                 ReadWay way = raw(Shown::Entries, inBlock2(f.table12), fields::kTable12Entries * fields::kTable12EntrySize);
                 way.entrySize = fields::kTable12EntrySize;
                 return way;
             })),
    readOnly(3608, "table-3608", [] {
                 // The lambda is called on the spot because the way needs a second step after
                 // raw() and a row must be a single expression.
                 ReadWay way = raw(Shown::Entries, inBlock2(fields::kCompact.table8),
                                   fields::kTable8Entries * fields::kTable8EntrySize);
                 way.entrySize = fields::kTable8EntrySize;
                 // Extended records have no eight-entry table, and this item is unknown there,
                 // whereas 3600 and 3604 answer zeros of full size.
                 return compactOnly(way);
             }()),
    ItemRow{.code = 3722, .name = "constant-3722", .unit = Unit::Microvolts,
            .read = bothLayouts(
                constant(Shown::Float, 2, hostSingle(static_cast<float>(format::kRhythmMicrovoltsPerUnit))))},

    // Waveform section.
    specialRead(3712, "group-span", Special::HeaderGroup, bothLayouts(special(Shown::Number, 2)), Indexing::HeaderGroup),
    specialRead(3713, "group-p2-p1", Special::HeaderGroup, bothLayouts(special(Shown::SignedNumber, 2)),
                Indexing::HeaderGroup),
    specialRead(3714, "group-p3-p1", Special::HeaderGroup, bothLayouts(special(Shown::SignedNumber, 2)),
                Indexing::HeaderGroup),
    specialRead(3715, "group-p4-p3", Special::HeaderGroup, bothLayouts(special(Shown::SignedNumber, 2)),
                Indexing::HeaderGroup),
    specialRead(3716, "group-p5-p3", Special::HeaderGroup, bothLayouts(special(Shown::SignedNumber, 2)),
                Indexing::HeaderGroup),
    specialRead(3717, "beat-count", Special::BeatTable,
                {special(Shown::Number, 2, kCompactBeatDistanceLimit), special(Shown::Number, 2, kBeatScanLimit)}),
    specialRead(3718, "beat-types", Special::BeatTable,
                {special(Shown::NumberList, kSizeDepends, kCompactBeatDistanceLimit),
                 special(Shown::NumberList, kSizeDepends, kBeatScanLimit)}),
    specialRead(3719, "beat-intervals", Special::BeatTable,
                {special(Shown::NumberList, kSizeDepends, kCompactBeatDistanceLimit),
                 special(Shown::NumberList, kSizeDepends, kBeatScanLimit)}),
    ItemRow{.code = 3721, .name = "sample-rate", .unit = Unit::Hertz,
            .read = bothLayouts(constant(Shown::Number, 3, hostU16(format::kSampleRate)))},
    readOnly(3723, "span-before", bothLayouts(bigEndianU16({3, format::kSpanBeforeOffset}))),
    readOnly(3724, "span-after", bothLayouts(bigEndianU16({3, format::kSpanAfterOffset}))),
    specialRead(3725, "point-1", Special::HeaderGroup, bothLayouts(special(Shown::Number, 2))),
    specialRead(3726, "point-2", Special::HeaderGroup, bothLayouts(special(Shown::Number, 2))),
    specialRead(3727, "point-3", Special::HeaderGroup, bothLayouts(special(Shown::Number, 2))),
    specialRead(3728, "point-4", Special::HeaderGroup, bothLayouts(special(Shown::Number, 2))),
    specialRead(3729, "point-5", Special::HeaderGroup, bothLayouts(special(Shown::Number, 2))),
    specialRead(4077, "mark-count", Special::MarkTable, bothLayouts(special(Shown::Number, 2))),
    specialRead(4078, "mark-positions", Special::MarkTable, bothLayouts(special(Shown::Number, 2)), Indexing::MarkEntry),
    specialRead(4079, "mark-types", Special::MarkTable, bothLayouts(special(Shown::Byte, 1)), Indexing::MarkEntry),

    // Decoded waveforms (after item 3836), lead order of the WaveBlock.
    decodedWave(3700, "lead-I", kRhythmSamples),
    decodedWave(3701, "lead-II", kRhythmSamples),
    decodedWave(3702, "lead-V1", kRhythmSamples),
    decodedWave(3703, "lead-V2", kRhythmSamples),
    decodedWave(3704, "lead-V3", kRhythmSamples),
    decodedWave(3705, "lead-V4", kRhythmSamples),
    decodedWave(3706, "lead-V5", kRhythmSamples),
    decodedWave(3707, "lead-V6", kRhythmSamples),
    decodedWave(3708, "lead-III", kRhythmSamples),
    decodedWave(3709, "lead-aVR", kRhythmSamples),
    decodedWave(3710, "lead-aVL", kRhythmSamples),
    decodedWave(3711, "lead-aVF", kRhythmSamples),
    decodedWave(3720, "reference-beats", kLeads * kReferenceSamples),
    decodedWave(3730, "reference-I", kReferenceSamples),
    decodedWave(3731, "reference-II", kReferenceSamples),
    decodedWave(3732, "reference-V1", kReferenceSamples),
    decodedWave(3733, "reference-V2", kReferenceSamples),
    decodedWave(3734, "reference-V3", kReferenceSamples),
    decodedWave(3735, "reference-V4", kReferenceSamples),
    decodedWave(3736, "reference-V5", kReferenceSamples),
    decodedWave(3737, "reference-V6", kReferenceSamples),
    decodedWave(3738, "reference-III", kReferenceSamples),
    decodedWave(3739, "reference-aVR", kReferenceSamples),
    decodedWave(3740, "reference-aVL", kReferenceSamples),
    decodedWave(3741, "reference-aVF", kReferenceSamples),

    // Answered by both exports before any catalogue, and the checksum.
    ItemRow{.code = ECGPLUG_ITEM_DECODE, .name = "decode", .special = Special::Decode},
    ItemRow{.code = ECGPLUG_ITEM_VALIDITY, .name = "validity", .special = Special::Validity},
    ItemRow{.code = ECGPLUG_ITEM_CHECKSUM, .name = "checksum", .special = Special::Checksum,
            .write = bothLayouts(WriteWay{.op = WriteOp::Special})},
});

}  // namespace detail

}  // namespace ecgplug::items
