// Internal to the writer: the coded streams' run code, written. The inverse of
// the stream reader of the decoding core: every value gets its shortest code, and
// a stream is framed by its big-endian streamLength (the two length bytes
// counted), code bits most significant bit first, the last byte padded with
// 0-bits (which the reader takes as zero values).
//
//   |v| < runLimit     run form: v ones... 0 s    (0 is the single bit 0)
//   otherwise          runLimit ones, then an escape:
//     -7 .. +7         short: 4 bits v + 8
//     +-8 .. +-127     byte:  0000, then 8 bits v + 8 (v > 0) or v + 263 (v < 0)
//     any other        word:  0000 0000, then 16 bits two's complement
#pragma once

#include <cstdint>

#include "format/run_code.h"
#include "format/streams.h"
#include "writer_error.h"

namespace ecgplug::writer {

using format::kLeadRunLimit;
using format::kMaxCodedValue;
using format::kMaxLeadStreamLength;
using format::kMaxReferenceStreamLength;
using format::kMinCodedValue;
using format::kMinStreamLength;
using format::kReferenceRunLimit;

// Bits appended to a caller's buffer, most significant bit of each byte first.
struct BitWriter {
    std::uint8_t* bytes;     // destination; each byte is cleared when its first bit goes in
    std::int64_t capacity;   // bytes available at `bytes`
    std::int64_t bitCount;   // bits written so far
    bool overflow;           // a bit did not fit; bitCount still counts it
};

BitWriter startBitWriter(std::uint8_t* bytes, std::int64_t capacity);

// Appends the `count` (0 to 32) low bits of `bits`, highest first.
void appendBits(BitWriter& writer, std::uint32_t bits, int count);

// Length in bits of the shortest code of `value` (kMinCodedValue to kMaxCodedValue)
// for `runLimit` 4 or 7.
int runValueBits(std::int32_t value, int runLimit);

// Appends the shortest code of `value`; false (nothing appended) for a value
// outside kMinCodedValue .. kMaxCodedValue or a run limit other than 4 or 7.
bool appendRunValue(BitWriter& writer, std::int32_t value, int runLimit);

// Codes `count` values into a stream at `out`: streamLength (big-endian), then the
// codes. `maxLength` is the stream's limit (kMaxReferenceStreamLength or
// kMaxLeadStreamLength). With `out` null only the length is computed. The result
// is the stream's length in bytes, with ValueOutOfRange, StreamTooLong or
// BufferTooSmall (length then tells what was needed).
WriteResult encodeRunStream(const std::int32_t* values, std::int32_t count, int runLimit, std::int32_t maxLength,
                            std::uint8_t* out, std::int32_t capacity);

// The number of values left when trailing zeros are dropped. A stream that ends
// early reads as zeros, so dropping them changes no decoded sample.
std::int32_t countWithoutTrailingZeros(const std::int32_t* values, std::int32_t count);

}  // namespace ecgplug::writer
