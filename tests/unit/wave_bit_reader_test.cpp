// The coded stream reader: bit order, every code form and escape boundary with
// both run limits, the end-of-stream rule, and agreement with the plain
// byte-and-bit-count reader on random streams.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/bitwise_reader.h"
#include "support/plain_core.h"
#include "support/random_input.h"
#include "support/run_code_encoder.h"
#include "wave/bit_reader.h"

namespace ecgtest {
namespace {

using ecgplug::BitReader;

// Values read while the reader is not exhausted (at most `most`).
std::vector<std::int32_t> readAll(const std::vector<std::uint8_t>& stream, int runLimit, std::size_t most = 10000) {
    BitReader reader;
    ecgplug::startReader(reader, stream.data());
    std::vector<std::int32_t> values;
    while (values.size() < most && !ecgplug::readerExhausted(reader))
        values.push_back(ecgtest::readRunValue(reader, runLimit));
    return values;
}

TEST(BitReader, TakesBitsFromByteTwoOnHighestFirst) {
    const std::vector<std::uint8_t> stream = {0x00, 0x04, 0xA5, 0x3C, 0, 0, 0, 0};
    BitReader reader;
    ecgplug::startReader(reader, stream.data());
    std::string bits;
    for (int i = 0; i < 20; ++i) bits += static_cast<char>('0' + ecgtest::readBit(reader));
    EXPECT_EQ(bits, "10100101001111000000");
}

TEST(BitReader, DecodesEachCodeFormAndEscapeBoundary) {
    struct Case { const char* bits; int runLimit; std::int32_t value; };
    const Case cases[] = {
        {"0", 4, 0}, {"0", 7, 0},
        {"100", 4, 1}, {"101", 7, -1}, {"1100", 4, 2}, {"1101", 7, -2}, {"11100", 4, 3}, {"11101", 7, -3},
        // Run limit 7 carries 4 to 6 as runs.
        {"111100", 7, 4}, {"111101", 7, -4}, {"1111100", 7, 5}, {"11111101", 7, -6},
        // Short escapes: v - 8, v = 8 spelling 0; run limit 4 takes them from 4 on.
        {"1111 1100", 4, 4}, {"1111 0100", 4, -4}, {"1111 1111", 4, 7}, {"1111 0001", 4, -7},
        {"1111 1000", 4, 0}, {"1111 1001", 4, 1},
        {"1111111 1111", 7, 7}, {"1111111 0001", 7, -7}, {"1111111 1001", 7, 1},
        // The same bits as a run of five with limit 7.
        {"1111 1001", 7, 5},
        // Byte escapes.
        {"1111 0000 0001 0000", 4, 8}, {"1111 0000 1000 0111", 4, 127}, {"1111 0000 1000 1000", 4, -127},
        {"1111 0000 1111 1111", 4, -8}, {"1111 0000 0001 0001", 4, 9}, {"1111 0000 1000 1001", 4, -126},
        {"1111111 0000 0001 0000", 7, 8}, {"1111111 0000 1000 0111", 7, 127},
        {"1111111 0000 1000 1000", 7, -127}, {"1111111 0000 1111 1111", 7, -8},
        // Word escapes.
        {"1111 0000 0000 1000 0000 0000 0000", 4, -32768}, {"1111 0000 0000 0111 1111 1111 1111", 4, 32767},
        {"1111 0000 0000 1111 1111 1000 0000", 4, -128}, {"1111 0000 0000 0000 0000 1000 0000", 4, 128},
        {"1111 0000 0000 0000 0000 0000 0000", 4, 0},
        {"1111111 0000 0000 1000 0000 0000 0000", 7, -32768}, {"1111111 0000 0000 1111 1111 1000 0000", 7, -128},
        {"1111111 0000 0000 0000 0000 0000 0011", 7, 3},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> stream = streamFromBits(std::string(c.bits) + " 1");  // a marker behind
        BitReader reader;
        ecgplug::startReader(reader, stream.data());
        EXPECT_EQ(ecgtest::readRunValue(reader, c.runLimit), c.value) << c.bits << " limit " << c.runLimit;
        EXPECT_EQ(ecgtest::readBit(reader), 1u) << c.bits << ": code length";
    }
}

TEST(BitReader, ScalesByFourKeepingSixteenBits) {
    struct Case { const char* bits; int runLimit; std::int16_t scaled; };
    const Case cases[] = {
        {"1111 0000 0000 1000 0000 0000 0000", 4, 0},       // -32768 x 4
        {"1111111 0000 0000 0111 1111 1111 1111", 7, -4},   // 32767 x 4
        {"1111111 0000 0000 0010 0000 0000 0000", 7, -32768},  // 8192 x 4
        {"1111 0000 1000 1000", 4, -508},
        {"1111111 1111", 7, 28},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> stream = streamFromBits(c.bits);
        BitReader reader;
        ecgplug::startReader(reader, stream.data());
        ecgplug::refillWindow(reader);
        const std::int16_t scaled = c.runLimit == 4 ? ecgplug::takeLeadValue(reader)
                                                     : ecgplug::takeReferenceValue(reader);
        EXPECT_EQ(scaled, c.scaled) << c.bits;
    }
}

TEST(BitReader, ReadsOneValueMoreFromTheZerosBehindAStream) {
    struct Case { std::vector<std::uint8_t> stream; int runLimit; std::vector<std::int32_t> values; };
    const Case cases[] = {
        // Six values from the code byte, then one from the zero byte behind it.
        {{0x00, 0x03, 0x40, 0x00, 0x00, 0x00}, 4, {0, 1, 0, 0, 0, 0, 0}},
        {{0x00, 0x03, 0x40, 0x00, 0x00, 0x00}, 7, {0, 1, 0, 0, 0, 0, 0}},
        // No code bytes: one 0 from the zero byte behind.
        {{0x00, 0x02, 0x00, 0x00}, 4, {0}},
        {{0x00, 0x02, 0x00, 0x00}, 7, {0}},
        // streamLength 1, 0 or negative: nothing.
        {{0x00, 0x01}, 4, {}},
        {{0x00, 0x00}, 7, {}},
        {{0x80, 0x04, 0xFF, 0xFF, 0, 0, 0, 0}, 4, {}},
        // A code that ends exactly at the end of the last byte: one more 0.
        {streamFromBits("1111 0000 0001 0000"), 4, {8, 0}},
        {streamFromBits("1111 1111"), 4, {7, 0}},
        // A code that crosses into the zeros is completed with 0-bits, and is the last.
        {streamFromBits("0000 1111"), 4, {0, 0, 0, 0, 0}},      // word escape of 0
        {streamFromBits("0000 1111"), 7, {0, 0, 0, 0, 4}},      // 1111 0 0
        {streamFromBits("1111 1111"), 7, {0}},                  // short form 1000: 0
    };
    for (const Case& c : cases) {
        const std::string name = "stream of " + std::to_string(c.stream.size()) + " bytes, limit " +
                                 std::to_string(c.runLimit);
        EXPECT_EQ(readAll(c.stream, c.runLimit), c.values) << name;
    }
}

TEST(BitReader, NeverLoadsBytesAtOrBehindStreamLength) {
    // The bytes behind the stream are meant to be zeros; here they are not, and
    // the values must be those of a zero-padded stream all the same.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        for (int runLimit : {4, 7}) {
            std::vector<std::uint8_t> padded = randomStream(random, 40, runLimit);
            std::vector<std::uint8_t> dirty = padded;
            const std::size_t length = static_cast<std::size_t>((padded[0] << 8) | padded[1]);
            for (std::size_t i = length; i < dirty.size(); ++i) dirty[i] = 0xFF;
            EXPECT_EQ(readAll(dirty, runLimit), readAll(padded, runLimit)) << "round " << round;
        }
    }
}

TEST(BitReader, AgreesWithThePlainReaderOnRandomStreams) {
    // Bit by bit (readRunValue) and through the code tables (take...Value), both
    // against the byte-and-bit-count reader.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        for (int runLimit : {4, 7}) {
            const std::vector<std::uint8_t> stream =
                randomStream(random, static_cast<std::size_t>(random() % 300), runLimit);
            plain::Reader expected;
            plain::start(expected, stream.data());
            BitReader bitwise, tabled;
            ecgplug::startReader(bitwise, stream.data());
            ecgplug::startReader(tabled, stream.data());
            for (int j = 0; j < 2000; ++j) {
                ASSERT_EQ(ecgplug::readerExhausted(bitwise), plain::exhausted(expected)) << "value " << j;
                ASSERT_EQ(ecgplug::readerExhausted(tabled), plain::exhausted(expected)) << "value " << j;
                if (plain::exhausted(expected)) break;
                const std::int32_t value = plain::readRunValue(expected, runLimit);
                ASSERT_EQ(ecgtest::readRunValue(bitwise, runLimit), value)
                    << "round " << round << " value " << j << " limit " << runLimit;
                ecgplug::refillWindow(tabled);
                const std::int16_t scaled =
                    runLimit == 4 ? ecgplug::takeLeadValue(tabled) : ecgplug::takeReferenceValue(tabled);
                ASSERT_EQ(scaled, static_cast<std::int16_t>(4 * value))
                    << "round " << round << " value " << j << " limit " << runLimit;
            }
        }
    }
}

// A stream whose code bits begin with the 16 bits of `prefix`, then the 32 of
// `behind` and a fixed tail.
std::vector<std::uint8_t> streamOfCodeBits(std::uint32_t prefix, std::uint32_t behind) {
    return {0x00, 0x0C, static_cast<std::uint8_t>(prefix >> 8), static_cast<std::uint8_t>(prefix),
            static_cast<std::uint8_t>(behind >> 24), static_cast<std::uint8_t>(behind >> 16),
            static_cast<std::uint8_t>(behind >> 8), static_cast<std::uint8_t>(behind), 0x5A, 0xC3, 0x0F, 0xF0};
}

// Every pattern of the first 16 code bits, with varied bits behind them (so
// every word escape's 16 bits take many values), through the 64-bit window and
// the 32-bit one: the value and the length of the bit-by-bit reader.
TEST(BitReader, CodeTablesAgreeWithTheBitwiseReaderOnEveryPrefix) {
    std::mt19937 random(23);
    for (int runLimit : {4, 7}) {
        for (std::uint32_t prefix = 0; prefix < (1u << 16); ++prefix) {
            const std::uint32_t behind = static_cast<std::uint32_t>(random());
            std::vector<std::uint8_t> stream = streamOfCodeBits(prefix, behind);
            BitReader bitwise, tabled, narrow;
            ecgplug::startReader(bitwise, stream.data());
            ecgplug::startReader(tabled, stream.data());
            ecgplug::startReader(narrow, stream.data());
            const auto expected = static_cast<std::int16_t>(4 * ecgtest::readRunValue(bitwise, runLimit));
            ecgplug::refillWindow(tabled);
            const std::int16_t wide =
                runLimit == 4 ? ecgplug::takeLeadValue(tabled) : ecgplug::takeReferenceValue(tabled);
            std::int32_t position = 0;
            const std::int16_t narrowValue = runLimit == 4 ? ecgplug::takeLeadValueAt(narrow, position)
                                                           : ecgplug::takeReferenceValueAt(narrow, position);
            ASSERT_EQ(wide, expected) << "prefix " << prefix << " limit " << runLimit;
            ASSERT_EQ(narrowValue, expected) << "prefix " << prefix << " limit " << runLimit;
            ASSERT_EQ(tabled.position, bitwise.position) << "prefix " << prefix << " limit " << runLimit;
            ASSERT_EQ(position, bitwise.position) << "prefix " << prefix << " limit " << runLimit;
        }
    }
}

// The reference lookup of one or two codes, on every pattern of the first 16
// code bits with varied bits behind (escapes of every form, word escapes with
// many values): each value it gives and the bits it takes are those of the
// bit-by-bit reader's next one or two values; two wherever both codes lie in
// the table's bits.
TEST(BitReader, ReferencePairLookupAgreesWithTheBitwiseReaderOnEveryPrefix) {
    std::mt19937 random(37);
    int pairs = 0;
    for (std::uint32_t prefix = 0; prefix < (1u << 16); ++prefix) {
        const std::uint32_t behind = static_cast<std::uint32_t>(random());
        std::vector<std::uint8_t> stream = streamOfCodeBits(prefix, behind);
        BitReader bitwise, tabled;
        ecgplug::startReader(bitwise, stream.data());
        ecgplug::startReader(tabled, stream.data());
        ecgplug::refillWindow(tabled);
        std::int16_t out[2] = {};
        const int count = ecgplug::takeReferencePair(tabled, out);
        ASSERT_TRUE(count == 1 || count == 2) << "prefix " << prefix;
        const auto first = static_cast<std::int16_t>(4 * ecgtest::readRunValue(bitwise, 7));
        const std::int32_t afterFirst = bitwise.position;
        const auto second = static_cast<std::int16_t>(4 * ecgtest::readRunValue(bitwise, 7));
        // Codes within the table's bits are never byte or word escapes (19 and 31 bits).
        const bool bothFit = bitwise.position <= ecgplug::kReferenceTableBits;
        ASSERT_EQ(out[0], first) << "prefix " << prefix;
        if (count == 2) {
            ++pairs;
            ASSERT_EQ(out[1], second) << "prefix " << prefix;
            ASSERT_EQ(tabled.position, bitwise.position) << "prefix " << prefix;
        } else {
            ASSERT_EQ(tabled.position, afterFirst) << "prefix " << prefix;
        }
        ASSERT_EQ(count == 2, bothFit) << "prefix " << prefix;
    }
    EXPECT_GT(pairs, 0);
}

// The 32-bit windows made afresh for every value (what the 32-bit build decodes
// with) give the values of the plain reader, word escapes and codes that run
// past the end included, and keep going on the zeros behind.
TEST(BitReader, NarrowWindowsGiveThePlainValues) {
    std::mt19937 random(17);
    for (int round = 0; round < 400; ++round) {
        for (int runLimit : {4, 7}) {
            const std::vector<std::uint8_t> stream =
                randomStream(random, static_cast<std::size_t>(random() % 300), runLimit);
            plain::Reader expected;
            plain::start(expected, stream.data());
            BitReader narrow;
            ecgplug::startReader(narrow, stream.data());
            std::int32_t position = 0;
            for (int j = 0; j < 1250; ++j) {
                // Past the end the plain reader reads the zeros behind the stream: 0.
                const std::int32_t value = plain::exhausted(expected) ? 0 : plain::readRunValue(expected, runLimit);
                const std::int16_t scaled = runLimit == 4 ? ecgplug::takeLeadValueAt(narrow, position)
                                                          : ecgplug::takeReferenceValueAt(narrow, position);
                ASSERT_EQ(scaled, static_cast<std::int16_t>(4 * value))
                    << "round " << round << " value " << j << " limit " << runLimit;
            }
        }
    }
}

// The reference reader of the 32-bit build (its window in two halves) against
// the plain reader, refilled as the decode refills it, on every code form and
// past the end: the same values and positions (on both builds).
TEST(BitReader, ReferenceWindowInHalvesGivesThePlainValues) {
    std::mt19937 random(29);
    for (int round = 0; round < 400; ++round) {
        const std::vector<std::uint8_t> stream = randomStream(random, static_cast<std::size_t>(random() % 300), 7);
        plain::Reader expected;
        plain::start(expected, stream.data());
        BitReader halves;
        ecgplug::startReader(halves, stream.data());
        for (int j = 0; j < 1250; ++j) {
            const std::int32_t value = plain::exhausted(expected) ? 0 : plain::readRunValue(expected, 7);
            if (halves.windowEnd - halves.position < ecgplug::kReferenceRunLimit + 24) ecgplug::refillWindow(halves);
            ASSERT_EQ(ecgplug::takeReferenceValueInHalves(halves), static_cast<std::int16_t>(4 * value))
                << "round " << round << " value " << j;
        }
    }
}

}  // namespace
}  // namespace ecgtest
