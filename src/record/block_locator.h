// Internal: where blocks 0 to 3 of a record begin.
#pragma once

#include <cstdint>

#include "ecgplug.h"

namespace ecgplug {

// Block starts inside a record, by layout.
inline constexpr int kBlock1Offset = 78;
inline constexpr int kCompactBlock2Offset = 189;
inline constexpr int kExtendedBlock2Offset = 249;

// Pointer to the first byte of block 0 to 3, or null for a record of neither
// layout or a blockId above 3. Compact is tested first. Blocks 0 to 2 always lie
// inside the record when a pointer is answered; block 3 may begin at or past its
// end, so its readers check every span.
std::uint8_t* locateBlock(RecordContext* ctx, std::uint16_t blockId);

}  // namespace ecgplug
