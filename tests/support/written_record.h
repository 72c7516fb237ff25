// Test support: records made by the record writer, for tests where a record's
// exact bytes are not the point, only that it is one of a layout.
#pragma once

#include "record_builder.h"

namespace ecgtest {

// A record of `shape` (Compact or Extended) with the variable text `text`, the
// extra block `extra` (Extended), an empty waveform section, and a distinct value
// in every field the writer fills.
Bytes writtenRecord(Shape shape, const Bytes& text, const Bytes& extra = {});

}  // namespace ecgtest
