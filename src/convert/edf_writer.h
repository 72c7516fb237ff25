// Internal to the converters: a record as an EDF+ file, written with EDFlib.
// Twelve ECG signals in microvolts, ten 1 s data records, the beats as EDF+
// annotations ("N" for a beat of the dominant shape, "Q" for any other).
#pragma once

#include <string>

#include "record_content.h"

namespace ecgplug::convert {

// Writes the file at `path` (replacing what is there); on failure `error` says
// why and the file may be left behind half-written: write to a temporary name.
bool writeEdf(const RecordContent& record, const std::string& path, std::string& error);

// EDF+ patient and recording subfields: no spaces (they separate subfields, so
// they become '_'), printable ASCII only (other letters transliterated: "é" as
// "e", one without an ASCII form as '?'), "X" when unknown.
std::string edfSubfield(const std::string& text);

}  // namespace ecgplug::convert
