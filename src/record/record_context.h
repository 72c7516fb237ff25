// Internal: access to the host's RecordContext and checked access to the record.
// Every offset taken from a record goes through recordSpan, so no reader leaves
// bytes 0 .. recordLength - 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ecgplug.h"

namespace ecgplug {

inline std::uint8_t* contextBytes(RecordContext* ctx) { return reinterpret_cast<std::uint8_t*>(ctx); }

inline std::uint8_t* recordBytes(RecordContext* ctx) {
    return contextBytes(ctx) + ECGPLUG_CTX_RECORD_OFFSET;
}

// Number of record bytes the host holds; a negative field counts as 0.
inline std::int64_t recordLength(RecordContext* ctx) {
    std::int32_t length;
    std::memcpy(&length, contextBytes(ctx) + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, sizeof length);
    return length < 0 ? 0 : length;
}

// The raw field, for the one writer that raises it.
inline std::int32_t recordLengthField(RecordContext* ctx) {
    std::int32_t length;
    std::memcpy(&length, contextBytes(ctx) + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, sizeof length);
    return length;
}

inline void setRecordLengthField(RecordContext* ctx, std::int32_t length) {
    std::memcpy(contextBytes(ctx) + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &length, sizeof length);
}

// The host's WaveBlock; a pointer-sized field at offset 162 (4 bytes on 32-bit
// builds, 8 on 64-bit ones).
inline std::uint8_t* waveBlock(RecordContext* ctx) {
    std::uint8_t* block;
    std::memcpy(&block, contextBytes(ctx) + ECGPLUG_CTX_WAVEBLOCK_OFFSET, sizeof block);
    return block;
}

// Pointer to `length` record bytes from record offset `offset`, or null when any
// of them lies outside the record. Offsets and lengths are widened before adding.
inline std::uint8_t* recordSpan(RecordContext* ctx, std::int64_t offset, std::int64_t length) {
    if (offset < 0 || length < 0 || offset + length > recordLength(ctx)) return nullptr;
    return recordBytes(ctx) + offset;
}

// The record offset of a pointer into the record.
inline std::int64_t recordOffsetOf(RecordContext* ctx, const std::uint8_t* p) {
    return p - recordBytes(ctx);
}

}  // namespace ecgplug
