// A DICOM waveform (12-lead or general ECG): the multiplex group that holds the
// longest recording, its channels named by their lead codes (SCPECG or MDC, or
// the code's meaning), each channel's sensitivity, correction factor and
// baseline applied, in microvolts. The patient and acquisition attributes fill
// the input's SourceFields. Only uncompressed transfer syntaxes carry waveforms.
#pragma once

#include <cstddef>
#include <string>

#include "signal_input.h"

namespace ecgplug::writer {

// True when `bytes` begin as a DICOM file does ("DICM" after the preamble).
bool looksLikeDicom(const unsigned char* bytes, std::size_t size);

// Reads a DICOM file held in memory. False with `error` (one phrase) when it is
// not one, is damaged, or holds no waveform this reader takes.
bool readDicomWaveform(const unsigned char* bytes, std::size_t size, SignalInput& input, std::string& error);

}  // namespace ecgplug::writer
