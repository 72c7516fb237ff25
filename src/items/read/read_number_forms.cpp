// Forms that convert record values: dates, decimal fields, the code character
// and the four-digit number.
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "read_forms.h"
#include "read_protocol.h"
#include "record/record_view.h"
#include "record/byte_order.h"

namespace ecgplug::reading {

namespace {

constexpr int kDateGroupBytes = 5;
constexpr int kDateYearByte = 2;
constexpr int kDecimalFieldBytes = 3;

// The two-digit year is a signed byte: 255 counts as -1 and gives 1999.
std::uint16_t fullYear(const std::uint8_t* group, YearWindow window) {
    const int year = static_cast<std::int8_t>(group[kDateYearByte]);
    if (year > 80) return static_cast<std::uint16_t>(1900 + year);
    const bool allZero = group[0] == 0 && group[1] == 0 && group[2] == 0 && group[3] == 0 && group[4] == 0;
    if (window == YearWindow::Second && allZero) return 1900;
    return static_cast<std::uint16_t>(2000 + year);
}

// The field is copied into a terminated text first: atoi would run past the
// three characters into the next field.
std::uint16_t decimalField(const std::uint8_t* field) {
    char text[kDecimalFieldBytes + 1] = {};
    std::memcpy(text, field, kDecimalFieldBytes);
    return static_cast<std::uint16_t>(std::atoi(text));
}

}  // namespace

std::int32_t readDate(const ReadRequest& request, FieldPlace place, YearWindow window) {
    const std::uint8_t* group = locateField(request.view, place, kDateGroupBytes);
    if (group == nullptr) return 0;
    std::array<std::uint8_t, 8> value{};
    storeHost16(value.data(), fullYear(group, window));
    value[2] = group[0];
    value[3] = group[1];
    value[4] = group[3];
    value[5] = group[4];
    return deliver(request, value.data(), 8, 8);
}

std::int32_t readTwoNumbers(const ReadRequest& request, FieldPlace first, FieldPlace second) {
    const std::uint8_t* firstField = locateField(request.view, first, kDecimalFieldBytes);
    const std::uint8_t* secondField = locateField(request.view, second, kDecimalFieldBytes);
    if (firstField == nullptr || secondField == nullptr) return 0;
    std::array<std::uint8_t, 5> value{};
    storeHost16(value.data(), decimalField(firstField));
    storeHost16(value.data() + 2, decimalField(secondField));
    return deliver(request, value.data(), 5, 5);
}

std::int32_t readCodeCharacter(const ReadRequest& request, FieldPlace place, CodeForm form) {
    const std::uint8_t* field = locateField(request.view, place, 1);
    if (field == nullptr) return 0;
    if (request.buffer == nullptr) return 1;
    if (request.bufferSize < 1) return 0;
    std::uint8_t character = field[0];
    if (form == CodeForm::Digit) character = character == 1 ? '1' : character == 2 ? '2' : ' ';
    request.buffer[0] = character;
    if (request.bufferSize >= 2) request.buffer[1] = 0;
    return 1;
}

std::int32_t readFourDigits(const ReadRequest& request, FieldPlace place) {
    constexpr int kDigits = 4;
    if (request.buffer == nullptr) return kDigits;
    const std::uint8_t* field = locateField(request.view, place, 2);
    if (field == nullptr) return 0;
    // Stored low byte first, unlike the record's other numbers.
    const int number = field[0] | (field[1] << 8);
    // "%04d" of a 16-bit number is 4 or 5 characters; a fifth one is dropped.
    char text[12] = {};
    platform::formatFourDigits(text, number);
    const int count = cutCount(request.bufferSize, kDigits);
    std::memcpy(request.buffer, text, static_cast<std::size_t>(count));
    return count;
}

std::int32_t readRawCut(const ReadRequest& request, FieldPlace place, int width) {
    if (request.buffer == nullptr) return width;
    const std::uint8_t* field = locateField(request.view, place, width);
    if (field == nullptr) return 0;
    const int count = cutCount(request.bufferSize, width);
    std::memcpy(request.buffer, field, static_cast<std::size_t>(count));
    return count;
}

}  // namespace ecgplug::reading
