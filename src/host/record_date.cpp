/*
 * Turns dates between item bytes, RecordDate and ISO text. Both text directions pass through
 * isCalendarDate, while the two item functions convert without checking. Only parseIsoDate applies
 * the storable range of years, so isoDate can print a year that parseIsoDate refuses.
 */
#include "host/record_date.h"

#include <charconv>
#include <cstdio>

namespace ecgplug::host {

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table and must be 1 to 12; isCalendarDate tests it first, and && stops
// before this call otherwise.
int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isCalendarDate(const RecordDate& date) {
    return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= daysInMonth(date.year, date.month) &&
           date.hour >= 0 && date.hour <= 23 && date.minute >= 0 && date.minute <= 59;
}

// Reads exactly `digits` decimal digits at `at`.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

RecordDate dateFromItem(std::span<const std::uint8_t> bytes) {
    // The year's low byte comes first: 0xDB, 0x07 gives 0x07DB, which is 2011.
    return {bytes[0] | bytes[1] << 8, bytes[2], bytes[3], bytes[4], bytes[5]};
}

std::array<std::uint8_t, 8> itemFromDate(const RecordDate& date) {
    return {static_cast<std::uint8_t>(date.year & 0xFF), static_cast<std::uint8_t>(date.year >> 8 & 0xFF),
            static_cast<std::uint8_t>(date.month), static_cast<std::uint8_t>(date.day),
            static_cast<std::uint8_t>(date.hour), static_cast<std::uint8_t>(date.minute), 0, 0};
}

std::optional<std::string> isoDate(const RecordDate& date) {
    if (!isCalendarDate(date)) return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", date.year, date.month, date.day, date.hour,
                  date.minute);
    return std::string(text);
}

std::optional<RecordDate> parseIsoDate(std::string_view text, std::string& error) {
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    // A day was read only if the text has at least 10 characters, so indexes 4 and 7 exist by the
    // time they are looked at.
    const bool dateShape = year && month && day && text[4] == '-' && text[7] == '-';
    RecordDate date;
    // Ten characters are a date alone, and the time stays 00:00.
    bool shape = dateShape && text.size() == 10;
    if (dateShape && text.size() == 16 && (text[10] == 'T' || text[10] == ' ') && text[13] == ':') {
        const auto hour = digitsAt(text, 11, 2);
        const auto minute = digitsAt(text, 14, 2);
        shape = hour && minute;
        if (shape) {
            date.hour = *hour;
            date.minute = *minute;
        }
    }
    if (!shape) {
        error = "expected a date as YYYY-MM-DD or YYYY-MM-DDTHH:MM";
        return std::nullopt;
    }
    date.year = *year;
    date.month = *month;
    date.day = *day;
    // Checked before the range of years, so 1975-02-30 is called no calendar date, and 1975-02-28
    // a year out of range.
    if (!isCalendarDate(date)) {
        error = "not a calendar date and time";
        return std::nullopt;
    }
    if (date.year < kFirstStorableYear || date.year > kLastStorableYear) {
        error = "the record keeps two year digits: years " + std::to_string(kFirstStorableYear) + " to " +
                std::to_string(kLastStorableYear) + " only";
        return std::nullopt;
    }
    return date;
}

}  // namespace ecgplug::host
