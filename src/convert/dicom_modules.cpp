// The modules around the waveforms: who, when, which study, series and
// instance. Only what the record gives a known meaning is written; the other
// type 2 attributes are present and empty.
#include <cstdio>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "dicom_dataset.h"
#include "record_uids.h"

namespace ecgplug::convert {

namespace {

std::string dateOf(const std::optional<StartTime>& start) {
    if (!start) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", start->year, start->month, start->day);
    return text;
}

std::string timeOf(const std::optional<StartTime>& start) {
    if (!start) return "";
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d00", start->hour, start->minute);
    return text;
}

// DICOM strings take no backslash (it separates values) and no control characters.
std::string dicomText(const std::string& text) {
    std::string cleaned = text;
    for (char& c : cleaned) {
        if (c == '\\' || (static_cast<unsigned char>(c) < 0x20)) c = ' ';
    }
    return cleaned;
}

bool isAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

void putPatientModule(DicomPut put, const DicomPatient& patient) {
    // The field texts reach the converters as UTF-8.
    if (!isAscii(patient.name) || !isAscii(patient.id)) put.text(DCM_SpecificCharacterSet, "ISO_IR 192");
    put.text(DCM_PatientName, dicomText(patient.name));
    put.text(DCM_PatientID, dicomText(patient.id));
    put.text(DCM_PatientBirthDate, "");
    put.text(DCM_PatientSex, "");
}

void putDeidentificationMarks(DicomPut put) {
    put.text(DCM_PatientIdentityRemoved, "YES");
    // LO: at most 64 characters.
    put.text(DCM_DeidentificationMethod, "ecgplug deid: pseudonym, no name, dates shifted, texts cleared");
    put.code(DCM_DeidentificationMethodCodeSequence, "113100", "DCM", "Basic Application Confidentiality Profile");
    put.code(DCM_DeidentificationMethodCodeSequence, "113107", "DCM",
             "Retain Longitudinal Temporal Information Modified Dates Option");
    put.text(DCM_LongitudinalTemporalInformationModified, "MODIFIED");
}

void putStudyToInstance(DicomPut put, const RecordContent& record) {
    const std::optional<StartTime>& start = record.identity.start;
    put.text(DCM_SOPClassUID, UID_TwelveLeadECGWaveformStorage);
    put.text(DCM_SOPInstanceUID, recordUid(record.digest, "instance"));

    put.text(DCM_StudyInstanceUID, recordUid(record.digest, "study"));
    put.text(DCM_StudyDate, dateOf(start));
    put.text(DCM_StudyTime, timeOf(start));
    put.text(DCM_ReferringPhysicianName, "");
    put.text(DCM_StudyID, "");
    put.text(DCM_AccessionNumber, "");

    put.text(DCM_Modality, "ECG");
    put.text(DCM_SeriesInstanceUID, recordUid(record.digest, "series"));
    put.text(DCM_SeriesNumber, "1");

    put.text(DCM_Manufacturer, "");

    // The recording's start is when the record says it was taken.
    put.text(DCM_InstanceNumber, "1");
    put.text(DCM_ContentDate, dateOf(start));
    put.text(DCM_ContentTime, timeOf(start));
    put.text(DCM_AcquisitionDateTime, start ? dateOf(start) + timeOf(start) : "");

    put.emptySequence(DCM_AcquisitionContextSequence);
}

}  // namespace ecgplug::convert
