// Internal: the frame fields of a record, its two layouts and the checksum.
#pragma once

#include <cstdint>

#include "ecgplug.h"

namespace ecgplug {

// Record offsets of the frame fields.
inline constexpr int kTotalLengthOffset = 0;
inline constexpr int kChecksumOffset = 20;
inline constexpr int kSectionLengthOffset = 22;
inline constexpr int kCompactTextLengthOffset = 315;
inline constexpr int kExtendedTextLengthOffset = 333;
inline constexpr int kHeaderPrefixLength = 128;

enum class RecordLayout { Neither, Compact, Extended };

// Removes a leading 128-byte "HDR" prefix in place. False only when memory ran out.
bool stripHeaderPrefix(RecordContext* ctx);

// 1 when sectionLength = textLength + 294 (text length byte at 315), else 0.
int isCompactLayout(RecordContext* ctx);

// 1 when sectionLength = textLength + extraLength + 314 (length byte at 333), else 0.
int isExtendedLayout(RecordContext* ctx);

// Recomputes the checksum over offsets 22 .. totalLength - 1. 1 when stored,
// 0 when memory ran out or the record is shorter than totalLength.
int updateChecksum(RecordContext* ctx);

}  // namespace ecgplug
