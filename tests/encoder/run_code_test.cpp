// The run-code writer: the shortest code of every form, stream framing and limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bitwise_reader.h"
#include "wave/bit_reader.h"
#include "writer/run_code.h"

namespace ecgplug::writer {
namespace {

std::string bitsOf(const std::vector<std::uint8_t>& bytes, std::int64_t count) {
    std::string bits;
    for (std::int64_t i = 0; i < count; ++i)
        bits += ((bytes[static_cast<std::size_t>(i / 8)] >> (7 - i % 8)) & 1) ? '1' : '0';
    return bits;
}

std::string codeOf(std::int32_t value, int runLimit) {
    std::vector<std::uint8_t> bytes(8, 0xAA);
    BitWriter writer = startBitWriter(bytes.data(), 8);
    EXPECT_TRUE(appendRunValue(writer, value, runLimit));
    EXPECT_FALSE(writer.overflow);
    EXPECT_EQ(writer.bitCount, runValueBits(value, runLimit)) << value;
    return bitsOf(bytes, writer.bitCount);
}

TEST(RunCode, ShortestCodeOfEveryForm) {
    struct Case { std::int32_t value; int runLimit; const char* bits; };
    const Case cases[] = {
        {0, 4, "0"},
        {1, 4, "100"},
        {-1, 4, "101"},
        {2, 4, "1100"},
        {-3, 4, "11101"},
        {4, 4, "1111" "1100"},                   // short escape: 4 + 8
        {-4, 4, "1111" "0100"},
        {7, 4, "1111" "1111"},
        {-7, 4, "1111" "0001"},
        {8, 4, "1111" "0000" "00010000"},         // byte escape
        {-8, 4, "1111" "0000" "11111111"},
        {127, 4, "1111" "0000" "10000111"},
        {-127, 4, "1111" "0000" "10001000"},
        {128, 4, "1111" "00000000" "0000000010000000"},  // word escape
        {-128, 4, "1111" "00000000" "1111111110000000"},
        {32767, 4, "1111" "00000000" "0111111111111111"},
        {-32768, 4, "1111" "00000000" "1000000000000000"},
        {3, 7, "11100"},
        {4, 7, "111100"},
        {-5, 7, "1111101"},
        {6, 7, "11111100"},
        {-6, 7, "11111101"},
        {7, 7, "1111111" "1111"},
        {-7, 7, "1111111" "0001"},
        {8, 7, "1111111" "0000" "00010000"},
        {-200, 7, "1111111" "00000000" "1111111100111000"},
    };
    for (const Case& c : cases) EXPECT_EQ(codeOf(c.value, c.runLimit), c.bits) << c.value << " limit " << c.runLimit;
}

TEST(RunCode, RefusesValuesAndLimitsItCannotCode) {
    std::uint8_t bytes[8] = {};
    BitWriter writer = startBitWriter(bytes, 8);
    EXPECT_FALSE(appendRunValue(writer, 32768, 4));
    EXPECT_FALSE(appendRunValue(writer, -32769, 7));
    EXPECT_FALSE(appendRunValue(writer, 1, 5));
    EXPECT_EQ(writer.bitCount, 0);
    const std::int32_t values[] = {1, 40000};
    EXPECT_EQ(encodeRunStream(values, 2, 4, kMaxLeadStreamLength, nullptr, 0).error, WriterError::ValueOutOfRange);
}

TEST(RunCode, StreamFramingCountsItsLengthBytesAndPadsWithZeroBits) {
    // The values 0, +1 code as 0 100: one code byte 0100 0000 behind the length.
    const std::int32_t values[] = {0, 1};
    std::uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0xCC);
    const WriteResult result = encodeRunStream(values, 2, 4, kMaxLeadStreamLength, out, 8);
    ASSERT_EQ(result.error, WriterError::None);
    ASSERT_EQ(result.length, 3);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x03);
    EXPECT_EQ(out[2], 0x40);
    EXPECT_EQ(out[3], 0xCC);  // nothing written behind the stream

    // An empty stream is its two length bytes.
    EXPECT_EQ(encodeRunStream(nullptr, 0, 7, kMaxReferenceStreamLength, out, 8).length, 2);
    EXPECT_EQ(out[1], 0x02);
}

TEST(RunCode, StreamLimitsAndBufferSize) {
    // 1250 word escapes (28 bits each) need 4375 + 2 bytes: within the lead limit.
    std::vector<std::int32_t> words(1250, -30000);
    EXPECT_EQ(encodeRunStream(words.data(), 1250, 4, kMaxLeadStreamLength, nullptr, 0).length, 4377);
    // 1500 of them (5252 bytes) exceed it.
    words.resize(1500, -30000);
    const WriteResult tooLong = encodeRunStream(words.data(), 1500, 4, kMaxLeadStreamLength, nullptr, 0);
    EXPECT_EQ(tooLong.error, WriterError::StreamTooLong);
    EXPECT_EQ(tooLong.length, 5252);
    // A buffer one byte short is refused and left alone, with the size needed.
    const std::int32_t values[] = {5, -5, 5};
    std::uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    const WriteResult small = encodeRunStream(values, 3, 4, kMaxLeadStreamLength, out, 4);
    EXPECT_EQ(small.error, WriterError::BufferTooSmall);
    EXPECT_EQ(small.length, 5);  // 3 x 8 bits behind the length
    EXPECT_EQ(out[0], 9);
}

TEST(RunCode, TrailingZerosAreDroppedOnlyAtTheEnd) {
    const std::int32_t values[] = {0, 3, 0, -2, 0, 0, 0};
    EXPECT_EQ(countWithoutTrailingZeros(values, 7), 4);
    EXPECT_EQ(countWithoutTrailingZeros(values, 1), 0);
}

// Every 16-bit value, in one stream per run limit, read back by the decoding
// core's reader: exactly the values, then zeros once the stream is used up.
TEST(RunCode, EveryValueRoundTripsThroughTheCoreReader) {
    for (int runLimit : {kLeadRunLimit, kReferenceRunLimit}) {
        for (std::int32_t first = kMinCodedValue; first <= kMaxCodedValue; first += 1000) {
            // Streams stay within the lead limit: 1000 values of up to 31 bits.
            std::vector<std::int32_t> values;
            for (std::int32_t v = first; v < first + 1000 && v <= kMaxCodedValue; ++v) values.push_back(v);
            const std::int32_t count = static_cast<std::int32_t>(values.size());
            const WriteResult size = encodeRunStream(values.data(), count, runLimit, 0x7FFF, nullptr, 0);
            ASSERT_EQ(size.error, WriterError::None);
            std::vector<std::uint8_t> stream(2 * static_cast<std::size_t>(size.length), 0);
            ASSERT_EQ(encodeRunStream(values.data(), count, runLimit, 0x7FFF, stream.data(), size.length).length,
                      size.length);
            BitReader reader{};
            startReader(reader, stream.data());
            for (std::int32_t i = 0; i < count; ++i) {
                ASSERT_FALSE(readerExhausted(reader)) << i;
                ASSERT_EQ(ecgtest::readRunValue(reader, runLimit), values[static_cast<std::size_t>(i)])
                    << "limit " << runLimit << " value " << values[static_cast<std::size_t>(i)];
            }
            while (!readerExhausted(reader)) ASSERT_EQ(ecgtest::readRunValue(reader, runLimit), 0);
        }
    }
}

TEST(RunCode, CodeLengthsByForm) {
    // The code lengths by form: run below the limit, then the escapes' 4, 12, 24 bits.
    for (int runLimit : {kLeadRunLimit, kReferenceRunLimit}) {
        EXPECT_EQ(runValueBits(0, runLimit), 1);
        for (std::int32_t v = 1; v < runLimit; ++v) {
            EXPECT_EQ(runValueBits(v, runLimit), v + 2);
            EXPECT_EQ(runValueBits(-v, runLimit), v + 2);
            EXPECT_LT(runValueBits(v, runLimit), runLimit + 4);  // shorter than any escape
        }
        EXPECT_EQ(runValueBits(runLimit, runLimit), runLimit + 4);
        EXPECT_EQ(runValueBits(-8, runLimit), runLimit + 12);
        EXPECT_EQ(runValueBits(127, runLimit), runLimit + 12);
        EXPECT_EQ(runValueBits(-128, runLimit), runLimit + 24);  // the byte form stops at -127
    }
}

}  // namespace
}  // namespace ecgplug::writer
