/*
 * Turns caller values into the bytes a record holds. A form first asks locateField for a pointer
 * to the whole span it may touch, and gets null when that span is not available; only then does it
 * look at the caller's buffer and store. The forms keep no state between calls, so the record
 * bytes are all that a write changes. The two forms for item 3001 differ in order: they answer a
 * null buffer before locating anything.
 */
#include "write_forms.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "items/fields.h"
#include "platform/platform.h"
#include "record/record_view.h"
#include "record/byte_order.h"
#include "record/record_context.h"

namespace ecgplug {

namespace {

constexpr int kIdSize = 12;
constexpr int kPaddedTextSize = 21;
constexpr int kPaddedTextCharacters = 20;
constexpr int kDigitsPerNumber = 3;
constexpr int kDateFormSize = 8;
constexpr int kDateGroupSize = 5;
constexpr std::uint8_t kYearBias = 108;  // the low byte of 1900

// count is the room including the closing 0 byte, so a count of 1 leaves no space for characters.
void storeText(std::uint8_t* field, const std::uint8_t* buffer, std::int32_t count) {
    platform::copyTextBounded(reinterpret_cast<char*>(field), reinterpret_cast<const char*>(buffer), count);
}

// Three characters of `value` in decimal: zeros put in front of a shorter text,
// only the first three kept of a longer one.
void storeThreeDigits(std::uint8_t* field, std::int16_t value) {
    // Eight characters hold the longest 16-bit value, -32768, which takes six, so the conversion
    // cannot run out of room. to_chars writes no 0 byte, hence the length taken from end.ptr.
    char digits[8];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    const int length = static_cast<int>(end.ptr - digits);
    // For 42 the length is 2 and zeros is 1, giving 042. For 1234 the difference is -1; max lifts
    // it to 0, so the loop copies 123 and drops the 4.
    const int zeros = std::max(0, kDigitsPerNumber - length);
    for (int i = 0; i < kDigitsPerNumber; ++i)
        field[i] = i < zeros ? std::uint8_t{'0'} : static_cast<std::uint8_t>(digits[i - zeros]);
}

}  // namespace

std::int32_t writeRaw(RecordView& view, FieldPlace place, int width, const std::uint8_t* buffer,
                      std::int32_t bufferSize) {
    std::uint8_t* field = locateField(view, place, width);
    if (field == nullptr) return 0;
    // Tested after the field is located, so a size query answers 0 when the field cannot be
    // reached.
    if (buffer == nullptr) return width;
    if (bufferSize < width) return 0;
    std::memcpy(field, buffer, static_cast<std::size_t>(width));
    return width;
}

std::int32_t writeLowByte(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                          std::int32_t bufferSize) {
    std::uint8_t* field = locateField(view, place, 1);
    if (field == nullptr) return 0;
    if (buffer == nullptr) return 2;
    if (bufferSize < 2) return 0;
    // On a little-endian host the low byte comes first: 0x0134 arrives as 34 01 and 34 is stored.
    // The high byte is dropped without an error.
    field[0] = buffer[0];
    return 2;
}

std::int32_t writeBe16(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                       std::int32_t bufferSize) {
    std::uint8_t* field = locateField(view, place, 2);
    if (field == nullptr) return 0;
    if (buffer == nullptr) return 2;
    if (bufferSize < 2) return 0;
    // Goes through a number rather than copying bytes, so 0x0102 is stored as 01 02 whatever the
    // host's byte order.
    storeBe16(field, loadHost16(buffer));
    return 2;
}

std::int32_t writeText(RecordView& view, FieldPlace place, int fieldSize, const std::uint8_t* buffer,
                       std::int32_t bufferSize) {
    std::uint8_t* field = locateField(view, place, fieldSize);
    if (field == nullptr) return 0;
    if (buffer == nullptr) return fieldSize;
    const std::int32_t count = std::min(bufferSize, fieldSize);
    // Without room for even the closing 0 byte the field keeps its old content.
    if (count <= 0) return 0;
    storeText(field, buffer, count);
    return count;
}

std::int32_t writePaddedText(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                             std::int32_t bufferSize) {
    std::uint8_t* field = locateField(view, place, kPaddedTextSize);
    if (field == nullptr) return 0;
    if (buffer == nullptr) return kPaddedTextSize;
    if (bufferSize < 0) return 0;
    const std::int32_t count = std::min(bufferSize, kPaddedTextSize);
    storeText(field, buffer, count);
    // The text's length is counted only within the buffer the caller declared, so
    // the spaces begin right behind what a short buffer let through.
    const int scanned = std::min(bufferSize, kPaddedTextCharacters);
    // With no 0 byte in range, find stops at the end and length equals scanned.
    const int length = static_cast<int>(std::find(buffer, buffer + scanned, 0) - buffer);
    // The spaces also overwrite the 0 byte that ended a shorter text: AB with its 0 byte becomes
    // AB, 18 spaces and the final 0.
    std::fill(field + length, field + kPaddedTextCharacters, std::uint8_t{' '});
    field[kPaddedTextCharacters] = 0;
    return count;
}

std::int32_t writeTwoNumbers(RecordView& view, FieldPlace first, FieldPlace second,
                             const std::uint8_t* buffer, std::int32_t bufferSize) {
    std::uint8_t* firstField = locateField(view, first, kDigitsPerNumber);
    std::uint8_t* secondField = locateField(view, second, kDigitsPerNumber);
    // Both fields must be located before either is stored, so a failure cannot leave one number
    // new and the other old.
    if (firstField == nullptr || secondField == nullptr) return 0;
    constexpr std::int32_t kSize = 5;  // two 16-bit numbers and a 0 byte, as read back
    if (buffer == nullptr) return kSize;
    if (bufferSize < 4) return 0;
    storeThreeDigits(firstField, static_cast<std::int16_t>(loadHost16(buffer)));
    storeThreeDigits(secondField, static_cast<std::int16_t>(loadHost16(buffer + 2)));
    return kSize;
}

std::int32_t writeCode(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                       std::int32_t bufferSize) {
    std::uint8_t* field = locateField(view, place, 1);
    if (field == nullptr) return 0;
    if (buffer == nullptr) return 1;
    if (bufferSize < 1) return 0;
    // Compares characters, not numbers: a buffer byte of value 1 falls to the default and stores
    // 0.
    switch (buffer[0]) {
        case '1': field[0] = 1; break;
        case '2': field[0] = 2; break;
        default: field[0] = 0; break;
    }
    return 1;
}

std::int32_t writeDate(RecordView& view, FieldPlace place, const std::uint8_t* buffer,
                       std::int32_t bufferSize) {
    std::uint8_t* group = locateField(view, place, kDateGroupSize);
    if (group == nullptr) return 0;
    if (buffer == nullptr) return kDateFormSize;
    if (bufferSize < kDateFormSize) return 0;
    group[0] = buffer[2];
    group[1] = buffer[3];
    // Only the year's low byte is read; buffer[1] is ignored. 1999 is 0x07CF, so 207 - 108 stores
    // 99. For 2050 the low byte is 2, and the cast wraps 2 - 108 to 150.
    group[2] = static_cast<std::uint8_t>(buffer[0] - kYearBias);
    group[3] = buffer[4];
    group[4] = buffer[5];
    return kDateFormSize;
}

std::int32_t writeTableBytes(RecordView& view, EntryTable table, const std::uint8_t* buffer,
                             std::int32_t bufferSize) {
    // The span covers the whole table, so one check serves every entry in the loop.
    std::uint8_t* entries = locateField(view, inBlock2(table.offset), table.entries * table.entrySize);
    if (entries == nullptr) return 0;
    const std::int32_t size = table.entries * table.bytesPerEntry;
    if (buffer == nullptr) return size;
    if (bufferSize < size) return 0;
    for (int i = 0; i < table.entries; ++i) {
        // Packed caller bytes are spread over the entries, and the rest of an entry stays as it
        // was. With entrySize 4, firstByte 1 and bytesPerEntry 2, entry 2 takes buffer bytes 4 and
        // 5 into table bytes 9 and 10.
        std::memcpy(entries + i * table.entrySize + table.firstByte, buffer + i * table.bytesPerEntry,
                    static_cast<std::size_t>(table.bytesPerEntry));
    }
    return size;
}

std::int32_t writeIdTwice(RecordView& view, const std::uint8_t* buffer, std::int32_t bufferSize) {
    if (buffer == nullptr) return kIdSize;
    std::uint8_t* id = locateField(view, inBlock0(fields::kText3001), kIdSize);
    std::uint8_t* copy = locateField(view, inBlock0(fields::kText3001Copy), kIdSize);
    // Checked together before the first copy, so the two stored ids cannot drift apart through a
    // half-done write.
    if (id == nullptr || copy == nullptr) return 0;
    // A shorter buffer replaces only the front: with 5 bytes, bytes 5 to 11 of both fields keep
    // their old content, and no 0 byte is added.
    const std::int32_t count = std::min(bufferSize, kIdSize);
    if (count <= 0) return 0;
    std::memcpy(id, buffer, static_cast<std::size_t>(count));
    std::memcpy(copy, buffer, static_cast<std::size_t>(count));
    return count;
}

std::int32_t writeIdText(RecordView& view, const std::uint8_t* buffer, std::int32_t bufferSize) {
    if (buffer == nullptr) return kIdSize;
    // Unlike writeIdTwice this ends the text with a 0 byte, which leaves room for 11 characters,
    // and it writes one place only.
    return writeText(view, inBlock0(fields::kText3001), kIdSize, buffer, bufferSize);
}

}  // namespace ecgplug
