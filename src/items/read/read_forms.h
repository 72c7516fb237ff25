// Internal: the value forms of the read catalogues. Each form runs the whole read
// protocol for one item: locate the field's block (none: 0, size queries included,
// unless the form says otherwise), answer a null buffer with the item's size,
// refuse a buffer below the item's minimum, then copy and answer.
//
// Every form answers 0 and writes nothing when it fails (readNoText, which always
// answers 0, is the one that writes), and a negative bufferSize with a buffer
// answers 0; none writes beyond the first bufferSize bytes of the buffer. Every
// record byte is read through a checked span: a field that does not lie inside
// the record answers as a missing block does.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "ecgplug.h"
#include "items/constant_value.h"
#include "items/field_place.h"
#include "items/fields.h"
#include "items/item_table.h"
#include "record/record_view.h"

namespace ecgplug::reading {

// The caller's side of one read: the record and the destination.
struct ReadRequest {
    RecordView& view;         // the call's view of the record
    std::uint8_t* buffer;     // null asks for the item's size
    std::int32_t bufferSize;  // bytes available at buffer; may be negative
};

using ecgplug::FieldPlace;
using ecgplug::inBlock0;
using ecgplug::inBlock1;
using ecgplug::inBlock2;

// --- Fixed-size copies: size, least bufferSize and answer are all the same. ---

// raw k: `width` record bytes unchanged.
std::int32_t readRaw(const ReadRequest& request, FieldPlace place, int width);

// `width` record bytes, then 0 bytes up to `size` (3005: 2 + 2; 3281: 1 + 1).
std::int32_t readRawPadded(const ReadRequest& request, FieldPlace place, int width, int size);

// u16 of a byte: the byte zero-extended, in host order. Size 2.
std::int32_t readByteAsU16(const ReadRequest& request, FieldPlace place);

// u16: a big-endian record number in host order. Size 2.
std::int32_t readBigEndianU16(const ReadRequest& request, FieldPlace place);

// u16: the length byte at `place` plus one (1 to 256), the size that holds the
// whole variable text and its terminator. Size 2.
std::int32_t readTextSizeU16(const ReadRequest& request, FieldPlace place);

// A per-entry table of block 2, entry after entry.
using ecgplug::EntryTable;
using ecgplug::eightEntryHeads;
using ecgplug::eightEntryPairs;
using ecgplug::twelveEntryHeads;
using ecgplug::twelveEntryTails;
std::int32_t readEntryBytes(const ReadRequest& request, EntryTable table);

// Widths of the two tables whole (3607, 3608).
inline constexpr int kTable12Bytes = fields::kTable12Entries * fields::kTable12EntrySize;
inline constexpr int kTable8Bytes = fields::kTable8Entries * fields::kTable8EntrySize;

using ecgplug::ConstantValue;

std::int32_t readConstant(const ReadRequest& request, std::uint16_t block, const ConstantValue& value);

// --- Record values converted on the way. ---

// A date group of 5 bytes (byte, byte, signed two-digit year, byte, byte) as 8
// bytes: the year as u16, the four other bytes, two 0 bytes. Size 8.
using items::YearWindow;
std::int32_t readDate(const ReadRequest& request, FieldPlace place, YearWindow window);

// Item 3003: two three-character decimal fields of one block, each converted as
// atoi does, as two u16 and a 0 byte. Size 5.
std::int32_t readTwoNumbers(const ReadRequest& request, FieldPlace first, FieldPlace second);

// Item 3004: the code byte as one character, then a 0 byte when bufferSize is at
// least 2. Size, least bufferSize and answer 1.
using items::CodeForm;
std::int32_t readCodeCharacter(const ReadRequest& request, FieldPlace place, CodeForm form);

// Item 3211: the 16-bit number stored low byte first, formatted "%04d"; its first
// four characters, no terminator, cut to bufferSize. The size 4 is answered
// before the block is located. Answers min(bufferSize, 4), 0 when that is not
// positive.
std::int32_t readFourDigits(const ReadRequest& request, FieldPlace place);

// Item 3383: raw `width` cut to bufferSize, the size `width` answered before the
// block is located. Answers min(bufferSize, width), 0 when that is not positive.
std::int32_t readRawCut(const ReadRequest& request, FieldPlace place, int width);

// --- Texts. ---

// text L: with n = min(bufferSize, allowance), at most n - 1 characters up to the
// field's 0 byte, then a 0 byte. Size `allowance`; answers n however short the
// text, 0 when n is not positive. The field is allowance - 1 bytes wide.
std::int32_t readText(const ReadRequest& request, FieldPlace place, int allowance);

// text L that needs the whole allowance: a smaller bufferSize answers 0 (3002).
std::int32_t readWholeText(const ReadRequest& request, FieldPlace place, int allowance);

// text L whose size is answered before the block is located (3001).
std::int32_t readTextSizedFirst(const ReadRequest& request, FieldPlace place, int allowance);

// An item that names no field (3012 of Compact records): a single 0 byte into a
// buffer of at least 1 byte; always answers 0.
std::int32_t readNoText(const ReadRequest& request);

// Item 3602: the variable text field behind the length byte at `lengthPlace`,
// cut to bufferSize - 1 bytes, trailing and then leading spaces removed, then
// 0-terminated. Size: the length byte (no room for the terminator); least
// bufferSize 1; answers the bytes taken from the field plus one.
std::int32_t readTrimmedText(const ReadRequest& request, FieldPlace lengthPlace);

}  // namespace ecgplug::reading
