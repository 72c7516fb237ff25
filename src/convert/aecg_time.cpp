/*
 * Turns a recording's start and an offset in milliseconds into the time texts the aECG document
 * needs.
 */
#include "aecg_time.h"

#include <chrono>
#include <cstdio>

namespace ecgplug::convert {

std::string hl7Timestamp(const StartTime& start, long milliseconds) {
    using namespace std::chrono;
    const sys_days day{year{start.year} / month{static_cast<unsigned>(start.month)} / start.day};
    // The sum is made on the time line, so an offset that passes midnight carries into day, month
    // and year: 2024-02-28 23:59 plus 60000 ms gives 20240229000000.000.
    const sys_time<std::chrono::milliseconds> at =
        day + hours{start.hour} + minutes{start.minute} + std::chrono::milliseconds{milliseconds};
    const sys_days atDay = floor<days>(at);
    const year_month_day date{atDay};
    const hh_mm_ss clock{at - atDay};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02d.%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

// The remainder is padded to three digits, so 2 gives 0.002 and 1234 gives 1.234.
std::string secondsText(long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%03ld", milliseconds / 1000, milliseconds % 1000);
    return text;
}

}  // namespace ecgplug::convert
