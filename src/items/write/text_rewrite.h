// Internal: write item 3602, the rewrite of the variable text field.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "record/record_view.h"

namespace ecgplug {

// Replaces the variable text field with the first min(bufferSize, 255) bytes of
// `buffer`, stored as they are, then spaces up to a width of 255. A shorter field
// is widened first: everything behind it (the Extended extra block, block 3) moves
// 255 - textLength bytes towards the end, sectionLength and totalLength grow by as
// much (in 16 bits, wrapping), and so does the host's recordLength. The checksum is
// recomputed in either case. The layout is the one blocks are located by.
//
// The host's memory must hold the grown record; that room cannot be checked.
// Refused, with nothing changed: a record of neither layout, a totalLength below
// the end of the old field or beyond recordLength, a null buffer with a positive
// bufferSize, a negative bufferSize, and no scratch memory for the moved bytes.
// `index` is not used. Answers 0 in every case.
std::int32_t rewriteTextField(RecordView& view, std::int32_t index, const std::uint8_t* buffer,
                              std::int32_t bufferSize);

}  // namespace ecgplug
