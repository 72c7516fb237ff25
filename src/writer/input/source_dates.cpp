/*
 * Reads dates and times in a few fixed layouts and rewrites them as ISO text, or "" when a part
 * does not fit. Each public function picks fields out by position with digitsAt and timeAt, then
 * passes the numbers to isoText, which checks their ranges and formats them. A missing time gives
 * a date alone, but a malformed one discards the date too.
 */
#include "source_dates.h"

#include <cctype>
#include <cstdio>

namespace ecgplug::writer {

namespace {

// Demands exactly `count` digits, so signs, blanks and short text fail. After a failure `value`
// may hold a partial number.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// 2000 is a leap year, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isCalendarDay(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    return day <= kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

std::string isoText(int year, int month, int day, int hour, int minute, int second, bool timeGiven) {
    // Only upper limits are tested for the time, as digitsAt cannot yield a negative number. A
    // second of 60 gives "".
    if (!isCalendarDay(year, month, day) || hour > 23 || minute > 59 || second > 59) return "";
    char text[64];
    if (timeGiven)
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// "HHMM[SS[.fff]]" or "HH:MM[:SS]" from `at`; the seconds are optional.
bool timeAt(std::string_view text, std::size_t at, bool colons, int& hour, int& minute, int& second) {
    // Distance between fields: minutes start at 3 and seconds at 6 with colons, at 2 and 4
    // without.
    const std::size_t step = colons ? 3 : 2;
    if (!digitsAt(text, at, 2, hour)) return false;
    if (colons && (at + 2 >= text.size() || text[at + 2] != ':')) return false;
    if (!digitsAt(text, at + step, 2, minute)) return false;
    second = 0;
    const std::size_t secondsAt = at + 2 * step;
    // With colons, seconds are read only after a second colon. Without them, anything beyond HHMM
    // must begin with two digits. Text after the seconds, such as a fraction or a zone, is
    // ignored.
    if (colons ? (secondsAt - 1 < text.size() && text[secondsAt - 1] == ':') : secondsAt < text.size())
        return digitsAt(text, secondsAt, 2, second);
    return true;
}

// Counts from 1; an unknown name gives 0, which isCalendarDay later rejects.
int monthNamed(std::string_view name) {
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() != 3) return 0;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int i = 0; i < 3; ++i)
            same = same && std::tolower(static_cast<unsigned char>(name[static_cast<std::size_t>(i)])) == kMonths[m][i];
        if (same) return m + 1;
    }
    return 0;
}

}  // namespace

std::string dateTimeFromDigits(std::string_view date, std::string_view time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digitsAt(date, 0, 4, year) || !digitsAt(date, 4, 2, month) || !digitsAt(date, 6, 2, day)) return "";
    // A DT value carries its time; a DA value takes the TM beside it.
    std::string_view clock = date.size() > 8 ? date.substr(8) : time;
    if (clock.empty()) return isoText(year, month, day, 0, 0, 0, false);
    if (!timeAt(clock, 0, false, hour, minute, second)) return "";
    return isoText(year, month, day, hour, minute, second, true);
}

std::string dateTimeFromWfdb(std::string_view date, std::string_view time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Day comes first: 03/04/2021 is 3 April.
    if (date.size() == 10 && date[2] == '/' && date[5] == '/') {
        if (!digitsAt(date, 0, 2, day) || !digitsAt(date, 3, 2, month) || !digitsAt(date, 6, 4, year)) return "";
    } else if (date.size() == 11 && date[2] == '-' && date[6] == '-') {
        month = monthNamed(date.substr(3, 3));
        if (!digitsAt(date, 0, 2, day) || !digitsAt(date, 7, 4, year)) return "";
    } else {
        return "";
    }
    if (time.empty()) return isoText(year, month, day, 0, 0, 0, false);
    // WFDB writes "9:49:17" as well as "09:49:17".
    std::string padded;
    // timeAt reads fixed columns, so a one-digit hour needs the leading zero.
    if (time.size() > 1 && time[1] == ':') padded.push_back('0');
    padded.append(time);
    if (!timeAt(padded, 0, true, hour, minute, second)) return "";
    return isoText(year, month, day, hour, minute, second, true);
}

}  // namespace ecgplug::writer
