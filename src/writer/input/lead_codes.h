// Lead names from the codes ECG interchange formats give their channels: the
// SCPECG and MDC lead codes of DICOM, the MDC_ECG_LEAD_ names of HL7 aECG, and
// a code's meaning ("Lead I (Einthoven)"). The names are the ones
// prepareSignal matches: I, II, V1 to V6, III, aVR, aVL, aVF; "" for any other.
#pragma once

#include <string>
#include <string_view>

namespace ecgplug::writer {

std::string leadFromDicomCode(std::string_view scheme, std::string_view value, std::string_view meaning);

std::string leadFromAecgCode(std::string_view code);

}  // namespace ecgplug::writer
