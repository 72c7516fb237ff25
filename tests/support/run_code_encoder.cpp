/*
 * Turns values or hand-written bits into a framed stream. Both routes collect bits in a BitWriter,
 * and framed then adds the length and the trailing zeros.
 */
#include "support/run_code_encoder.h"

namespace ecgtest {
namespace {

std::vector<std::uint8_t> framed(const BitWriter& writer) {
    const std::size_t length = 2 + writer.bytes.size();
    std::vector<std::uint8_t> stream = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    stream.insert(stream.end(), writer.bytes.begin(), writer.bytes.end());
    // Three code bytes give a length of 5 and a stream of 10 bytes.
    stream.resize(2 * length, 0);
    return stream;
}

}  // namespace

void BitWriter::put(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        // A new byte starts as zero, which also pads the last one.
        if (bitCount % 8 == 0) bytes.push_back(0);
        if ((value >> i) & 1) bytes.back() = static_cast<std::uint8_t>(bytes.back() | (0x80u >> (bitCount % 8)));
        ++bitCount;
    }
}

void putRunValue(BitWriter& writer, std::int32_t value, int runLimit) {
    const std::int32_t magnitude = value < 0 ? -value : value;
    if (value == 0) {
        writer.put(0, 1);
    } else if (magnitude < runLimit) {
        // With limit 4, 3 becomes 11100 and -3 becomes 11101.
        writer.put((1u << magnitude) - 1, magnitude);
        writer.put(0, 1);
        writer.put(value < 0 ? 1u : 0u, 1);
    } else {
        // A full run has no closing 0: its length alone marks the escape.
        writer.put((1u << runLimit) - 1, runLimit);
        if (magnitude <= 7) {
            // Gives 1 to 15, never 0, so four 0-bits can announce the longer forms. With limit 4,
            // 5 becomes 1111 1101.
            writer.put(static_cast<std::uint32_t>(value + 8), 4);
        } else if (magnitude <= 127) {
            writer.put(0, 4);
            // 8 to 127 map to 16 to 135, and -127 to -8 to 136 to 255. The upper four bits are
            // never all 0, which sets this form apart from the word form's eight 0-bits.
            writer.put(static_cast<std::uint32_t>(value > 0 ? value + 8 : value + 263), 8);
        } else {
            writer.put(0, 8);
            writer.put(static_cast<std::uint16_t>(value), 16);
        }
    }
}

std::vector<std::uint8_t> encodeStream(const std::vector<std::int32_t>& values, int runLimit) {
    BitWriter writer;
    for (std::int32_t value : values) putRunValue(writer, value, runLimit);
    return framed(writer);
}

std::vector<std::uint8_t> streamFromBits(const std::string& bits) {
    BitWriter writer;
    for (char c : bits)
        if (c == '0' || c == '1') writer.put(c == '1' ? 1 : 0, 1);
    return framed(writer);
}

std::vector<std::uint8_t> emptyStream() { return {0x00, 0x02, 0x00, 0x00}; }

}  // namespace ecgtest
