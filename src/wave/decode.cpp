#include "decode.h"

namespace ecgplug {

std::int32_t decodeWaveforms(RecordContext*, void*, std::int32_t) { return 0; }

}  // namespace ecgplug
