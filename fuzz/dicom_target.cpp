// Fuzz target: the DICOM waveform reader on any bytes, then the encoder's input
// rules on what it read (they refuse almost everything as too short, after the
// checks of lead names and lengths).
#include <cstddef>
#include <cstdint>
#include <string>

#include "writer/input/dicom_signal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ecgplug::writer::SignalInput input;
    std::string error;
    if (ecgplug::writer::readDicomWaveform(data, size, input, error)) (void)ecgplug::writer::prepareSignal(input);
    else if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
}
