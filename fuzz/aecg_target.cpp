// Fuzz target: the HL7 aECG reader on any bytes, then the encoder's input rules
// on what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "writer/input/aecg_signal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ecgplug::writer::SignalInput input;
    std::string error;
    if (ecgplug::writer::readAecgWaveform(data, size, input, error)) (void)ecgplug::writer::prepareSignal(input);
    else if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
}
