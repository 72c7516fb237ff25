// Fuzzing support: the call sequence that the section and stream targets run on
// a record: decode through both exports, then every waveform-section item and
// every decoded-waveform item, each asked for its size and read with an exact
// buffer and with one byte less.
#pragma once

#include "guarded_host.h"

namespace ecgfuzz {

void decodeAndReadBack(GuardedHost& host);

}  // namespace ecgfuzz
