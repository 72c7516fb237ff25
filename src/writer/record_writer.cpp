/*
 * Lays out a whole record in one buffer. writeRecord first checks the lengths and computes the
 * total, then clears the buffer and fills it from the front: blocks 0 to 2 through the put
 * helpers, the variable text, the extra block and the wave section. The length fields and the
 * checksum come last, because the checksum runs over finished bytes. A map of offsets chosen by
 * layout lets both layouts share the same code.
 */
#include "record_writer.h"

#include <cstring>

#include "record/record_view.h"
#include "record/byte_order.h"

namespace ecgplug::writer {

namespace {

constexpr std::int32_t kPrefixLength = kHeaderPrefixLength;
// The length of the text is stored in a single byte.
constexpr std::int32_t kMaxTextLength = 255;
constexpr std::int32_t kCompactTextOffset = kCompactTextLengthOffset + 1;     // 316
constexpr std::int32_t kExtendedTextOffset = kExtendedTextLengthOffset + 1;   // 334

// Copies a text of up to `limit` characters into a zero-filled field.
void putText(std::uint8_t* field, const char* text, std::size_t limit) {
    // Writes no terminator. The 0 bytes behind a short text come from the cleared buffer, and a
    // text that fills `limit` ends without one.
    std::size_t n = 0;
    while (n < limit && text[n] != '\0') ++n;
    std::memcpy(field, text, n);
}

// The year byte sits in the middle of the group, after the first two parts: for 1999 the bytes are
// parts[0], parts[1], 99, parts[2], parts[3].
WriterError putDate(std::uint8_t* group, const DateValue& date) {
    // Has to come before storedYear, which answers -1 for year 0. The bytes are 0 already because
    // writeRecord clears the buffer first.
    if (date.year == 0) return WriterError::None;  // five 0 bytes
    const std::int32_t year = storedYear(date.year);
    if (year < 0) return WriterError::DateOutOfRange;
    group[0] = date.parts[0];
    group[1] = date.parts[1];
    group[2] = static_cast<std::uint8_t>(year);
    group[3] = date.parts[2];
    group[4] = date.parts[3];
    return WriterError::None;
}

// Works with offsets from the start of the record, unlike the two functions for blocks 1 and 2,
// which get a pointer to their own block.
WriterError putBlock0(std::uint8_t* record, const RecordFields& f, RecordLayout layout) {
    const bool compact = layout == RecordLayout::Compact;
    putText(record + fields::kText3001, f.text3001, compact ? 12 : 11);
    if (compact) putText(record + fields::kText3001Copy, f.text3001, 12);
    if (WriterError e = putDate(record + fields::kFirstDate, f.firstDate); e != WriterError::None) return e;
    if (WriterError e = putDate(record + fields::kSecondDate, f.secondDate); e != WriterError::None) return e;
    // 0x1234 is stored as 34 12.
    record[fields::kNumber3211] = static_cast<std::uint8_t>(f.number3211);
    record[fields::kNumber3211 + 1] = static_cast<std::uint8_t>(f.number3211 >> 8);
    std::memcpy(record + fields::kRaw3383, f.raw3383, sizeof f.raw3383);
    return WriterError::None;
}

// Skips a field that the chosen layout does not have, so putBlock1 can list the fields of both
// layouts without asking which one it writes.
void putByte(std::uint8_t* block, int offset, std::uint8_t value) {
    if (offset != fields::kAbsent) block[offset] = value;
}

void putBytes(std::uint8_t* block, int offset, const void* bytes, std::size_t count) {
    if (offset != fields::kAbsent) std::memcpy(block + offset, bytes, count);
}

void putBlock1(std::uint8_t* block, const RecordFields& f, const fields::LayoutFields& map) {
    // Written without a test for kAbsent, so both maps must give this field a real offset. The
    // same holds for text3002 and text3382.
    putText(block + map.text3470, f.text3470, 40);
    putByte(block, map.byte3346, f.byte3346);
    putBytes(block, map.raw3019, f.raw3019, 2);
    putBytes(block, map.raw3839, f.raw3839, 2);
    putByte(block, map.byte3840, f.byte3840);
    putByte(block, map.byte3841, f.byte3841);
    putByte(block, map.byte3842, f.byte3842);
    putByte(block, map.char3281, static_cast<std::uint8_t>(f.char3281));
    putByte(block, map.code3004, f.code3004);
    putByte(block, map.byte3306, f.byte3306);
    putBytes(block, map.raw3005, f.raw3005, 2);
    putBytes(block, map.raw3007, f.raw3007, 3);
    putBytes(block, map.raw3006, f.raw3006, 3);
    putBytes(block, map.digits3209, f.digits3209, 3);
    putBytes(block, map.digits3208, f.digits3208, 3);
    putByte(block, map.byte3010, f.byte3010);
    putByte(block, map.byte3011, f.byte3011);
    // 20 characters, padded with spaces, and a 0 byte: the form item 3002 stores.
    std::memset(block + map.text3002, ' ', 20);
    // Overwrites only the characters present and leaves the spaces behind them: "AB" becomes AB
    // and 18 spaces. The fill therefore has to come first.
    putText(block + map.text3002, f.text3002, 20);
    block[map.text3002 + 20] = 0;
    // putText does not know kAbsent, so the test is made here.
    if (map.text3012 != fields::kAbsent) putText(block + map.text3012, f.text3012, 10);
    if (map.text3016 != fields::kAbsent) putText(block + map.text3016, f.text3016, 20);
    if (map.text3017 != fields::kAbsent) putText(block + map.text3017, f.text3017, 20);
    putText(block + map.text3382, f.text3382, 20);
}

void putBlock2(std::uint8_t* block, const RecordFields& f, const fields::LayoutFields& map) {
    // Ten numbers of two bytes each take 20 bytes in a row.
    for (int i = 0; i < 10; ++i) storeBe16(block + map.numbers3582 + 2 * i, f.numbers3582[i]);
    storeBe16(block + map.number3596, f.number3596);
    std::memcpy(block + map.table12, f.table12, sizeof f.table12);
    if (map.number3605 != fields::kAbsent) storeBe16(block + map.number3605, f.number3605);
    putBytes(block, map.raw3210, f.raw3210, 2);
    putBytes(block, map.table8, f.table8, sizeof f.table8);
}

}  // namespace

std::int32_t storedYear(std::uint16_t year) {
    // The read items take the byte as signed: above 80 it means 1900 + Y, else 2000 + Y.
    if (year >= 1981 && year <= 2027) return year - 1900;  // what the date write item stores
    // 127 is the largest signed byte, so 2027 is the last year of the first form. From here 2028
    // is stored as 28 and 2080 as 80; 2081 would give 81, which reads back as 1981.
    if (year >= 2028 && year <= 2080) return year - 2000;
    return -1;
}

WriteResult writeRecord(const RecordContents& contents, std::uint8_t* out, std::int32_t capacity) {
    const RecordLayout layout = contents.layout;
    if (layout != RecordLayout::Compact && layout != RecordLayout::Extended) return {WriterError::BadLayout, 0};
    const bool compact = layout == RecordLayout::Compact;
    const fields::LayoutFields& map = compact ? fields::kCompact : fields::kExtended;
    if (contents.text.length < 0 || contents.text.length > kMaxTextLength) return {WriterError::TextTooLong, 0};
    // In Compact the extra block counts as empty whatever its length says, so that length is not
    // checked either.
    const std::int32_t extraLength = compact ? 0 : contents.extra.length;
    if (extraLength < 0 || extraLength > 0xFFFF) return {WriterError::RecordTooLong, 0};

    std::int32_t sectionLength = 0;
    if (contents.section != nullptr) {
        // With a null buffer this only measures the section. An error in it is returned before a
        // byte of `out` is touched.
        const WriteResult section = writeWaveSection(*contents.section, nullptr, 0);
        if (section.error != WriterError::None) return section;
        sectionLength = section.length;
    }
    const std::int32_t textOffset = compact ? kCompactTextOffset : kExtendedTextOffset;
    // The 2 is the length field of the extra block. With 10 bytes of text a Compact record has its
    // section at 316 + 10 = 326; an Extended one with 20 extra bytes has it at 334 + 10 + 2 + 20 =
    // 366.
    const std::int32_t sectionStart =
        textOffset + contents.text.length + (compact ? 0 : 2 + extraLength);
    // Added in 64 bits, so a very long section cannot overflow before the limit is tested. The
    // total leaves out the prefix, since it has to fit the record's own 16-bit length field.
    const std::int64_t totalLength = std::int64_t{sectionStart} + sectionLength;
    if (totalLength > 0xFFFF) return {WriterError::RecordTooLong, 0};
    const std::int32_t prefix = contents.headerPrefix ? kPrefixLength : 0;
    const std::int32_t needed = prefix + static_cast<std::int32_t>(totalLength);
    // A size query ends here, before the dates are converted, so DateOutOfRange is reported only
    // when a buffer is given.
    if (out == nullptr) return {WriterError::None, needed};
    if (capacity < needed) return {WriterError::BufferTooSmall, needed};

    // The helpers rely on this fill for empty dates, the ends of short texts and the bytes that no
    // field covers.
    std::memset(out, 0, static_cast<std::size_t>(needed));
    if (prefix != 0) std::memcpy(out, "HDR", 3);
    // Offsets inside the record count from behind the prefix.
    std::uint8_t* record = out + prefix;
    if (WriterError e = putBlock0(record, contents.fields, layout); e != WriterError::None) return {e, 0};
    putBlock1(record + kBlock1Offset, contents.fields, map);
    std::uint8_t* block2 = record + map.block2Start;
    putBlock2(block2, contents.fields, map);
    block2[map.textLength] = static_cast<std::uint8_t>(contents.text.length);
    if (contents.text.length > 0)
        std::memcpy(record + textOffset, contents.text.bytes, static_cast<std::size_t>(contents.text.length));
    if (!compact) {
        std::uint8_t* extra = record + textOffset + contents.text.length;
        storeBe16(extra, static_cast<std::uint16_t>(extraLength));
        if (extraLength > 0) std::memcpy(extra + 2, contents.extra.bytes, static_cast<std::size_t>(extraLength));
    }
    // Its result needs no test: the same section was measured above, and the length found then is
    // the room it gets.
    if (contents.section != nullptr) writeWaveSection(*contents.section, record + sectionStart, sectionLength);

    // The frame: block 3 lies sectionLength bytes after offset 22; the checksum
    // covers offsets 22 up to totalLength.
    storeBe16(record + kTotalLengthOffset, static_cast<std::uint16_t>(totalLength));
    // This field holds the distance from itself to block 3, not the size of the wave section: 326
    // - 22 = 304 for a section at 326. It lies inside the summed range, so it must be stored
    // before the loop.
    storeBe16(record + kSectionLengthOffset, static_cast<std::uint16_t>(sectionStart - kSectionLengthOffset));
    std::uint32_t sum = 0;
    for (std::int64_t i = kSectionLengthOffset; i < totalLength; ++i) sum += record[i];
    // Keeps the low 16 bits. At most 65535 bytes of 255 add up to under 17 million, so the 32-bit
    // sum does not overflow.
    storeBe16(record + kChecksumOffset, static_cast<std::uint16_t>(sum));
    return {WriterError::None, needed};
}

}  // namespace ecgplug::writer
