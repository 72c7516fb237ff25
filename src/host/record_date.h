// The record's date groups as items deliver them: a 16-bit year, then month,
// day, hour and minute bytes. The record keeps a two-digit year, which reads back
// unchanged for the years 1981 to 2027.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ecgplug::host {

struct RecordDate {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

inline constexpr int kFirstStorableYear = 1981;
inline constexpr int kLastStorableYear = 2027;

RecordDate dateFromItem(std::span<const std::uint8_t> bytes);  // at least 6 bytes
std::array<std::uint8_t, 8> itemFromDate(const RecordDate& date);

// "2011-05-04T09:30", or nothing when the parts are not a calendar date and time.
std::optional<std::string> isoDate(const RecordDate& date);

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DD HH:MM"; `error` says
// what is wrong otherwise (years outside 1981 to 2027 included).
std::optional<RecordDate> parseIsoDate(std::string_view text, std::string& error);

}  // namespace ecgplug::host
