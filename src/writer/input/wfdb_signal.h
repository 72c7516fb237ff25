// A WFDB record: its header (.hea) and the signal file it names, in format 16
// (little-endian 16-bit samples) or 212 (two 12-bit samples in three bytes),
// also with a byte offset ("16+24", as the Challenge .mat files are written).
// Samples come out in microvolts, from each signal's gain, baseline and units.
#pragma once

#include <string>

#include "signal_input.h"

namespace ecgplug::writer {

// True when `path` names a WFDB record: it ends in .hea, .dat or .mat.
bool isWfdbPath(const std::string& path);

// Reads the record whose header is `path` with .hea in place of its extension:
// fills `input`'s leads, names, sampling rate and units (microvolts). False
// with `error` when a file cannot be read or holds what this reader does not
// take.
bool readWfdbRecord(const std::string& path, SignalInput& input, std::string& error);

}  // namespace ecgplug::writer
