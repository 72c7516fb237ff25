// Recording times as sources write them, brought to one form for
// SourceFields::dateTime: "YYYY-MM-DDTHH:MM:SS" ("YYYY-MM-DD" when a source
// gives the day alone). Anything that is not a calendar date gives "".
#pragma once

#include <string>
#include <string_view>

namespace ecgplug::writer {

// DICOM DA / TM / DT and HL7 TS: "YYYYMMDD", "YYYYMMDDHHMM", "YYYYMMDDHHMMSS.fff+zzzz".
std::string dateTimeFromDigits(std::string_view date, std::string_view time = {});

// A WFDB header's base date and time: "dd/mm/yyyy" (or "dd-Mon-yyyy", as the
// Challenge archives write it) and "hh:mm:ss".
std::string dateTimeFromWfdb(std::string_view date, std::string_view time);

}  // namespace ecgplug::writer
