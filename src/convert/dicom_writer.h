// Internal to the converters: a record as one DICOM 12-Lead ECG Waveform
// Storage instance (explicit VR little endian, with its file meta header).
//
// Group 1, "RHYTHM": the twelve leads, 5000 samples at 500 Hz each, signed
// 16-bit decoded units with the channel sensitivity of one unit (1.25 uV), so
// that nothing is rescaled. Group 2, "MEDIAN BEAT": the twelve 600-sample
// reference beats at their own step (2.5 uV). Channels carry the MDC lead codes
// in reading order; III, aVR, aVL and aVF are marked as derived from I and II.
// The beats are waveform annotations of group 1 (a point each, sample positions
// counted from 1). Study, series and instance UIDs derive from the record's
// digest. The record's id and name fill the patient module, its date the study
// and acquisition times; the fields DICOM has no place for stay out and go to
// the side file (the metadata document of the JSON converter).
#pragma once

#include <string>

#include "output_file.h"
#include "record_content.h"

namespace ecgplug::convert {

// What the patient module holds. A host that removes identities writes other
// values here than the record's.
struct DicomPatient {
    std::string name;  // Patient's Name; backslashes and control characters become spaces
    std::string id;    // Patient ID
};

// The record's own identity: id and name.
DicomPatient dicomPatientOf(const RecordContent& record);

// The instance as a DICOM file (preamble, file meta header, data set), or ""
// with `error` set.
std::string dicomInstance(const RecordContent& record, const DicomPatient& patient, std::string& error);

// NAME.json (the side file) and NAME.dcm, the instance last.
OutputFiles dicomFiles(const RecordContent& record, const std::string& stem, std::string& error);

std::vector<std::string> dicomFileNames(const std::string& stem);

}  // namespace ecgplug::convert
