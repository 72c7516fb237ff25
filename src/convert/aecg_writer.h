// Internal to the converters: a record as an HL7 annotated ECG (aECG, the
// 2003-12 schema PORT_MT020001). One rhythm series (TIME_ABSOLUTE from the
// record's date, or TIME_RELATIVE from 0 s when it has none) with the twelve
// leads in decoded units (scale 1.25 uV, origin 0), the beats as MDC_ECG_BEAT
// annotations at their sample's time (MDC_ECG_BEAT_NORMAL for beats of the
// reference beat's shape), and the reference beats as its derived
// REPRESENTATIVE_BEAT series (scale 2.5 uV). The record's id is the trial
// subject's id, its name the subject's name; identifiers derive from the
// record's digest.
#pragma once

#include <string>

#include "output_file.h"
#include "record_content.h"

namespace ecgplug::convert {

// The document as UTF-8 bytes, or "" with `error` set.
std::string aecgDocument(const RecordContent& record, std::string& error);

// NAME.xml.
OutputFiles aecgFiles(const RecordContent& record, const std::string& stem, std::string& error);

}  // namespace ecgplug::convert
