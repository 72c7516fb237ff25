// A DICOM file's element and item lengths checked against the bytes that hold
// them, before dcmtk reads it: dcmtk gives each value the memory its length
// claims, so a damaged or hostile length would take gigabytes. The walk knows
// only the transfer syntaxes waveforms come in (uncompressed, little or big
// endian, implicit or explicit VR) and refuses the others by their UID.
#pragma once

#include <cstddef>
#include <string>

namespace ecgplug::writer {

// True when every length fits; else false with `error` (one phrase). The bytes
// begin with the 128-byte preamble and "DICM".
bool dicomLengthsFit(const unsigned char* bytes, std::size_t size, std::string& error);

}  // namespace ecgplug::writer
