// Test support for the read items: one efGetData call into a guarded buffer, and
// the checks that every value-form table shares. Expected record offsets are typed
// in the tables, independently of the library's field map.
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>

#include "support/record_builder.h"

namespace ecgtest {

inline constexpr Shape kLayouts[] = {Shape::Compact, Shape::Extended};
inline constexpr Shape kShapes[] = {Shape::Compact, Shape::Extended, Shape::Neither};

inline constexpr int kAbsent = -1;  // the layout lacks the field: the item is not listed there
inline constexpr int kZeros = -2;   // the layout lacks the field: the item delivers zeros

// Record offsets of one field: Compact (also used for records of neither layout),
// then Extended.
struct Place {
    int compact;
    int extended;
    int in(Shape shape) const { return shape == Shape::Extended ? extended : compact; }
};

const char* nameOf(Shape shape);

// A bufferSize of kQuery passes a null buffer: a size query.
inline constexpr std::int32_t kQuery = INT32_MIN;
// Bytes behind bufferSize that must keep their fill.
inline constexpr std::int32_t kGuard = 16;
inline constexpr std::uint8_t kFill = 0xCC;

Bytes bytesOf(std::string_view text);
// A 16-bit number low byte first, as in caller buffers.
Bytes lowFirst(std::uint16_t value);
Bytes operator+(Bytes head, const Bytes& tail);

// One efGetData call on a fresh copy of `record` with a buffer of bufferSize bytes
// (none when negative) and the guard behind it, all holding kFill. Answers the
// result and the whole buffer, guard included. Checks that the record and the
// host's own bytes are unchanged.
struct ReadOutcome {
    std::int32_t answer;
    Bytes buffer;
};
ReadOutcome readItem(const Bytes& record, std::uint32_t item, std::int32_t bufferSize);

// The call answers `answer` and writes exactly `written` at the start of the
// buffer: every later byte, the guard included, keeps its fill.
void expectRead(const Bytes& record, std::uint32_t item, std::int32_t bufferSize, std::int32_t answer,
                const Bytes& written);

// A fixed-size item of `size` bytes that writes `written`: a size query answers
// size; size - 1, 0 and -1 bytes answer 0 and write nothing; size and size + 8
// bytes receive `written` and answer size.
void expectFixedItem(const Bytes& record, std::uint32_t item, const Bytes& written, std::int32_t size);

// 0 for a size query and for a roomy buffer, which keeps its fill: an unlisted
// code, or any block item of a record of neither layout.
void expectNothing(const Bytes& record, std::uint32_t item);

}  // namespace ecgtest
