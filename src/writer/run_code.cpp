/*
 * Turns signed 16-bit values into a length-prefixed bit stream in two passes. encodeRunStream
 * first adds up code lengths with runValueBits, which settles the size and any refusal before a
 * byte is written, then appendRunValue emits the codes through appendBits. Both passes choose the
 * escape with escapeBits, so the predicted and written lengths agree. Callers can shorten the
 * input beforehand with countWithoutTrailingZeros.
 */
#include "run_code.h"

#include "record/byte_order.h"

namespace ecgplug::writer {

namespace {

constexpr int kEscapeShortBits = 4;
constexpr int kEscapeByteBits = 12;
constexpr int kEscapeWordBits = 24;

bool validRunLimit(int runLimit) { return runLimit == kLeadRunLimit || runLimit == kReferenceRunLimit; }

int escapeBits(std::int32_t value) {
    // The short form stops at -7 because -8 + 8 would give the nibble 0, which announces a longer
    // escape.
    if (value >= -7 && value <= 7) return kEscapeShortBits;
    if (value >= -127 && value <= 127) return kEscapeByteBits;
    return kEscapeWordBits;
}

int magnitude(std::int32_t value) { return value < 0 ? -value : value; }

}  // namespace

BitWriter startBitWriter(std::uint8_t* bytes, std::int64_t capacity) { return BitWriter{bytes, capacity, 0, false}; }

void appendBits(BitWriter& writer, std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
        const std::int64_t byteIndex = writer.bitCount / 8;
        const int bitInByte = static_cast<int>(writer.bitCount % 8);
        // With null `bytes` only the count advances and overflow stays as it was; past the
        // capacity the flag sticks.
        if (writer.bytes == nullptr || byteIndex >= writer.capacity) {
            writer.overflow = writer.overflow || writer.bytes != nullptr;
        } else {
            // Clearing here also leaves the unused low bits of the last byte 0, as the padding
            // requires.
            if (bitInByte == 0) writer.bytes[byteIndex] = 0;
            if ((bits >> i) & 1u) writer.bytes[byteIndex] |= static_cast<std::uint8_t>(0x80u >> bitInByte);
        }
        ++writer.bitCount;
    }
}

int runValueBits(std::int32_t value, int runLimit) {
    if (value == 0) return 1;
    const int n = magnitude(value);
    if (n < runLimit) return n + 2;  // n ones, the terminating 0, the sign
    // For limit 4, the value 3 takes 5 bits (1110 and the sign), while 4 takes 4 + 4 = 8.
    return runLimit + escapeBits(value);
}

bool appendRunValue(BitWriter& writer, std::int32_t value, int runLimit) {
    if (!validRunLimit(runLimit) || value < kMinCodedValue || value > kMaxCodedValue) return false;
    if (value == 0) {
        appendBits(writer, 0, 1);
        return true;
    }
    const int n = magnitude(value);
    if (n < runLimit) {
        appendBits(writer, (1u << n) - 1u, n);
        appendBits(writer, 0, 1);
        appendBits(writer, value < 0 ? 1u : 0u, 1);
        return true;
    }
    appendBits(writer, (1u << runLimit) - 1u, runLimit);
    switch (escapeBits(value)) {
        case kEscapeShortBits: appendBits(writer, static_cast<std::uint32_t>(value + 8), 4); break;
        case kEscapeByteBits:
            appendBits(writer, 0, 4);
            // 8 to 127 become 16 to 135, and -127 to -8 become 136 to 255: the signs never
            // overlap, and the high nibble is never 0, which would read as the word form.
            appendBits(writer, static_cast<std::uint32_t>(value > 0 ? value + 8 : value + 263), 8);
            break;
        default:
            appendBits(writer, 0, 8);
            appendBits(writer, static_cast<std::uint16_t>(value), 16);
            break;
    }
    return true;
}

WriteResult encodeRunStream(const std::int32_t* values, std::int32_t count, int runLimit, std::int32_t maxLength,
                            std::uint8_t* out, std::int32_t capacity) {
    if (!validRunLimit(runLimit) || count < 0 || (count > 0 && values == nullptr))
        return {WriterError::ValueOutOfRange, 0};
    std::int64_t bits = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // Checking the range first also keeps magnitude from negating the smallest 32-bit integer,
        // which would overflow.
        if (values[i] < kMinCodedValue || values[i] > kMaxCodedValue) return {WriterError::ValueOutOfRange, 0};
        bits += runValueBits(values[i], runLimit);
    }
    // Part bytes round up: 9 code bits give 2 + 2 = 4 bytes.
    const std::int64_t length = 2 + (bits + 7) / 8;
    if (length > maxLength || length > kMaxCodedValue) return {WriterError::StreamTooLong, static_cast<std::int32_t>(length)};
    const std::int32_t streamLength = static_cast<std::int32_t>(length);
    if (out == nullptr) return {WriterError::None, streamLength};
    if (capacity < streamLength) return {WriterError::BufferTooSmall, streamLength};

    storeBe16(out, static_cast<std::uint16_t>(streamLength));
    BitWriter writer = startBitWriter(out + 2, streamLength - 2);
    // The result can be ignored: the first pass has already checked the limit, each value and the
    // room.
    for (std::int32_t i = 0; i < count; ++i) appendRunValue(writer, values[i], runLimit);
    return {WriterError::None, streamLength};
}

std::int32_t countWithoutTrailingZeros(const std::int32_t* values, std::int32_t count) {
    while (count > 0 && values[count - 1] == 0) --count;
    return count;
}

}  // namespace ecgplug::writer
