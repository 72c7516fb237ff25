// Internal to the record writer and the waveform encoder: how they report a
// failure. Every operation answers a WriterError (or a WriteResult); none throws.
#pragma once

#include <cstdint>

namespace ecgplug::writer {

enum class WriterError {
    None,
    BufferTooSmall,    // the caller's buffer cannot hold the result
    ValueOutOfRange,   // a value that its field or code cannot hold
    TextTooLong,       // the variable text field holds at most 255 bytes
    RecordTooLong,     // totalLength and sectionLength are 16-bit numbers
    BadLayout,         // a record is Compact or Extended
    BadStream,         // a stream without its streamLength, or one that disagrees with its length
    StreamTooLong,     // reference stream above 12000 bytes, lead stream above 5000
    TooManyGroups,     // at most 4 long header groups
    TooManyEntries,    // at most 255 beat entries and 511 mark entries
    ReservedMarker,    // 0xFFFF where a group tag or a position would end a list
    BeatsOutOfOrder,   // beat positions increase and stay below the half-rate row count
    DateOutOfRange,    // the read window gives back the years 1981 to 2080 only
    OutOfMemory,       // no scratch block
    BadSignal,         // input the encoder cannot work on (wrong sample count)
};

// A byte count (written or needed) with the error, if any.
struct WriteResult {
    WriterError error;
    std::int32_t length;  // bytes written, or bytes needed when the buffer was null or too small
};

// A short English description, for tools and test messages.
const char* describeError(WriterError error);

}  // namespace ecgplug::writer
