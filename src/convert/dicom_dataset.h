// Internal to the DICOM converter: the modules of a 12-lead ECG instance put
// into a dcmtk data set, each by one function. Every put checks its status;
// the first failure is kept in `failure`.
#pragma once

#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include "dicom_writer.h"
#include "record_content.h"

namespace ecgplug::convert {

struct DicomPut {
    DcmItem& item;
    std::string& failure;  // the first attribute that could not be put, "" while all went in

    void text(const DcmTagKey& tag, const std::string& value);
    void number(const DcmTagKey& tag, Uint16 value);
    void number32(const DcmTagKey& tag, Uint32 value);
    void numbers(const DcmTagKey& tag, const Uint16* values, unsigned long count);
    // A new item appended to the sequence `tag` (made when missing); null on failure.
    DcmItem* newItem(const DcmTagKey& tag);
    // An empty sequence (type 2).
    void emptySequence(const DcmTagKey& tag);
    // One code item (value, scheme, meaning) appended to the sequence `tag`.
    void code(const DcmTagKey& tag, const char* value, const char* scheme, const char* meaning);
};

// Patient: name, id; birth date and sex, which the record does not give, empty.
void putPatientModule(DicomPut put, const DicomPatient& patient);

// Patient Identity Removed, the method, and the confidentiality profile with
// the options the de-identification applied (dates shifted, not removed).
void putDeidentificationMarks(DicomPut put);

// General study, general series, general equipment, waveform identification,
// acquisition context and SOP common.
void putStudyToInstance(DicomPut put, const RecordContent& record);

// The waveform sequence: the rhythm group and the median-beat group.
void putWaveforms(DicomPut put, const RecordContent& record);

// The beats as waveform annotations of the rhythm group.
void putBeatAnnotations(DicomPut put, const RecordContent& record);

}  // namespace ecgplug::convert
