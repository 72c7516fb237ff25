// Internal to the converters: the twelve leads as the clinical interchange
// formats code them, in the converters' reading order (kLeadNames). DICOM uses
// the MDC codes of its ECG lead context group ("2:n"), HL7 aECG the MDC
// reference names.
#pragma once

#include <array>

#include "record_content.h"

namespace ecgplug::convert {

struct LeadCode {
    const char* name;       // as kLeadNames
    const char* mdcCode;    // DICOM code value, scheme "MDC"
    const char* meaning;    // DICOM code meaning
    const char* mdcName;    // HL7 aECG sequence code
    bool derived;           // computed by the decoder from I and II
};

inline constexpr std::array<LeadCode, kLeadCount> kLeadCodes = {{
    {"I", "2:1", "Lead I", "MDC_ECG_LEAD_I", false},
    {"II", "2:2", "Lead II", "MDC_ECG_LEAD_II", false},
    {"III", "2:61", "Lead III", "MDC_ECG_LEAD_III", true},
    {"aVR", "2:62", "Lead aVR", "MDC_ECG_LEAD_AVR", true},
    {"aVL", "2:63", "Lead aVL", "MDC_ECG_LEAD_AVL", true},
    {"aVF", "2:64", "Lead aVF", "MDC_ECG_LEAD_AVF", true},
    {"V1", "2:3", "Lead V1", "MDC_ECG_LEAD_V1", false},
    {"V2", "2:4", "Lead V2", "MDC_ECG_LEAD_V2", false},
    {"V3", "2:5", "Lead V3", "MDC_ECG_LEAD_V3", false},
    {"V4", "2:6", "Lead V4", "MDC_ECG_LEAD_V4", false},
    {"V5", "2:7", "Lead V5", "MDC_ECG_LEAD_V5", false},
    {"V6", "2:8", "Lead V6", "MDC_ECG_LEAD_V6", false},
}};

// What each derived lead is made of, for the DICOM channel's derivation text.
inline constexpr const char* kDerivedLeadFormula[kLeadCount] = {
    nullptr, nullptr, "II - I", "-(I + II) / 2", "I - II / 2", "II - I / 2",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace ecgplug::convert
