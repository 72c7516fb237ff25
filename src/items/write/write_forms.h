// Internal: the value forms of the write catalogues. Each form runs the whole write
// protocol for one field: locate the field's block, answer a null buffer with the
// item's size, refuse a buffer too small for what the form reads, then store.
// A form that answers 0 has stored nothing (the one exception is noted at
// writePaddedText). No form reads more than bufferSize bytes of the caller's
// buffer, and every record byte is stored through a checked span.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "items/field_place.h"
#include "items/fields.h"
#include "record/record_view.h"

namespace ecgplug {

// raw k: the first `width` buffer bytes stored unchanged. Size `width`, which is
// also the least bufferSize taken. Answers `width`.
std::int32_t writeRaw(RecordView& view, FieldPlace place, int width, const std::uint8_t* buffer,
                      std::int32_t bufferSize);

// low byte: the caller passes a host-order 16-bit number; its low byte is stored.
// Size and least bufferSize 2; answers 2.
std::int32_t writeLowByte(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                          std::int32_t bufferSize);

// be16: a host-order 16-bit number stored big-endian. Size and least bufferSize 2.
std::int32_t writeBe16(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                       std::int32_t bufferSize);

// text L: with n = min(bufferSize, fieldSize), at most n - 1 characters up to the
// caller's 0 byte, then a 0 byte. Size `fieldSize`; answers n, or 0 (nothing
// stored) when n is 0 or less.
std::int32_t writeText(RecordView& view, FieldPlace place, int fieldSize, const std::uint8_t* buffer,
                       std::int32_t bufferSize);

// The 21-byte text of item 3002: the text as text 21 stores it, spaces from k up
// to position 19 and a 0 byte at 20, where k is the length of the caller's text
// counted within bufferSize (at most 20). Size 21; answers min(bufferSize, 21).
// bufferSize 0 blanks the field (20 spaces) and answers 0; a negative one stores
// nothing.
std::int32_t writePaddedText(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                             std::int32_t bufferSize);

// Item 3003: two host-order signed 16-bit numbers, each stored as three decimal
// characters (7: 007, 1234: 123, -5: 0-5); both fields lie in first.block. Size 5, the form the read item gives;
// 4 buffer bytes are read, so a smaller bufferSize answers 0. Answers 5.
std::int32_t writeTwoNumbers(RecordView& view, FieldPlace first, FieldPlace second,
                             const std::uint8_t* buffer, std::int32_t bufferSize);

// Item 3004: the character 1 or 2 stored as the number 1 or 2, anything else as 0.
// Size and least bufferSize 1; answers 1.
std::int32_t writeCode(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                       std::int32_t bufferSize);

// A date group of 5 bytes from the 8-byte date form: bytes 2, 3, the year's low
// byte minus 108 (the year minus 1900, modulo 256), bytes 4, 5. Size and least
// bufferSize 8; answers 8.
std::int32_t writeDate(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                       std::int32_t bufferSize);

std::int32_t writeTableBytes(RecordView& view, EntryTable table, const std::uint8_t* buffer,
                             std::int32_t bufferSize);


// Item 3001 of a Compact record: n = min(bufferSize, 12) bytes stored raw twice,
// at block 0 offsets 3 and 24. Answers its size 12 for a null buffer before any
// block is located; answers n, or 0 (nothing stored) when n is 0 or less.
std::int32_t writeIdTwice(RecordView& view, const std::uint8_t* buffer, std::int32_t bufferSize);

// Item 3001 of an Extended record: text 12 at block 0 offset 3, with the size 12
// answered before any block is located.
std::int32_t writeIdText(RecordView& view, const std::uint8_t* buffer, std::int32_t bufferSize);

}  // namespace ecgplug
