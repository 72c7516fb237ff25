/*
 * Maps each WriterError to a fixed English phrase with one switch. The phrases are string
 * literals, so a caller may keep the pointer for the whole run and must not free it.
 */
#include "writer_error.h"

namespace ecgplug::writer {

const char* describeError(WriterError error) {
    switch (error) {
        case WriterError::None: return "no error";
        case WriterError::BufferTooSmall: return "buffer too small";
        case WriterError::ValueOutOfRange: return "value out of range";
        case WriterError::TextTooLong: return "variable text longer than 255 bytes";
        case WriterError::RecordTooLong: return "record longer than 65535 bytes";
        case WriterError::BadLayout: return "layout is neither Compact nor Extended";
        case WriterError::BadStream: return "coded stream without a matching streamLength";
        case WriterError::StreamTooLong: return "coded stream too long";
        case WriterError::TooManyGroups: return "more than 4 long header groups";
        case WriterError::TooManyEntries: return "too many beat or mark entries";
        case WriterError::ReservedMarker: return "0xFFFF where it would end a list";
        case WriterError::BeatsOutOfOrder: return "beat positions do not increase within the rhythm";
        case WriterError::DateOutOfRange: return "year outside 1981 to 2080";
        case WriterError::OutOfMemory: return "not enough memory";
        case WriterError::BadSignal: return "signal the encoder cannot take";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default label, so a compiler that warns about unhandled enumerators can point out a newly
    // added one.
    return "unknown error";
}

}  // namespace ecgplug::writer
