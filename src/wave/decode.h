// Internal: the waveform decode driver (item 3836) and the WaveBlock accessors.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "record/record_view.h"

namespace ecgplug {

// Decodes the record's waveforms into the host's WaveBlock. A null buffer asks
// for the size (302505); otherwise bufferSize must reach 302505. Answers 302505
// after a decode, 0 on failure (the WaveBlock then stays as it was).
std::int32_t decodeWaveforms(RecordView& view, void* buffer, std::int32_t bufferSize);

}  // namespace ecgplug
