// The eight lead streams read side by side in 512-bit registers against the
// plain bit-by-bit reader: every code form, streams that end inside a code, on
// a byte boundary or before the first value, streams of very different lengths
// (one lane reaches its end long before the others), long codes at every end,
// odd value counts; with and without the reference stream's values taken
// beside them; and the half-rate rows it interpolates on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_paths.h"
#include "support/bitwise_reader.h"
#include "support/random_input.h"
#include "support/run_code_encoder.h"
#include "wave/bit_reader.h"
#include "wave/lead_values_avx512.h"
#include "wave/reference_beats.h"

namespace ecgtest {
namespace {

using Streams = std::array<std::vector<std::uint8_t>, 8>;

// The stream's first streamLength bytes (at least the two of the length), then
// bytes the reader must never look at: it supplies the zeros behind the end.
std::vector<std::uint8_t> guarded(const std::vector<std::uint8_t>& stream) {
    const int length = static_cast<std::int16_t>((stream[0] << 8) | stream[1]);
    std::vector<std::uint8_t> out(stream.begin(), stream.begin() + std::min<std::ptrdiff_t>(std::max(length, 2), std::ssize(stream)));
    out.resize(out.size() + 64, 0xA5);
    return out;
}

// Lane rows of integrated values as the plain reader gives them: 4 x value,
// 16-bit wrap-around, 0 once the stream is exhausted.
std::vector<std::int16_t> plainValues(const Streams& streams, std::int32_t valueCount) {
    std::vector<std::int16_t> rows(8 * static_cast<std::size_t>(valueCount));
    for (std::size_t i = 0; i < 8; ++i) {
        ecgplug::BitReader reader;
        ecgplug::startReader(reader, streams[i].data());
        std::int16_t level = 0;
        for (std::int32_t m = 0; m < valueCount; ++m) {
            const std::int32_t d = ecgplug::readerExhausted(reader) ? 0 : ecgtest::readRunValue(reader, 4);
            level = static_cast<std::int16_t>(level + static_cast<std::int16_t>(4 * d));
            rows[8 * static_cast<std::size_t>(m) + i] = level;
        }
    }
    return rows;
}

// The same with the plain reader of the reference stream: the values a decode
// stores into the reference buffer's first 2400 samples.
std::vector<std::int16_t> plainReference(const std::vector<std::uint8_t>& stream) {
    std::vector<std::int16_t> samples(ecgplug::kReferenceValues, 0);
    ecgplug::BitReader reader;
    ecgplug::startReader(reader, stream.data());
    for (std::size_t j = 0; j < samples.size() && !ecgplug::readerExhausted(reader); ++j)
        samples[j] = static_cast<std::int16_t>(4 * ecgtest::readRunValue(reader, 7));
    return samples;
}

void expectSameAsPlain(const Streams& given, std::int32_t valueCount, const std::vector<std::uint8_t>* reference,
                       const std::string& what) {
    Streams streams;
    for (std::size_t i = 0; i < 8; ++i) streams[i] = guarded(given[i]);
    ecgplug::CodedStreams coded{};
    coded.halfRateRows = static_cast<std::uint16_t>(2 * valueCount);
    for (std::size_t i = 0; i < 8; ++i) coded.leadStreams[i] = streams[i].data();
    constexpr std::int16_t kOld = 0x5A5B;
    std::vector<std::int16_t> rows(8 * static_cast<std::size_t>(valueCount) + 16, kOld);
    auto buffer = std::make_unique<ecgplug::ReferenceBuffer>();
    ecgplug::ReferenceValues beside{};
    if (reference != nullptr) {
        for (std::int16_t& s : buffer->samples) s = 0;
        ecgplug::startReader(beside.reader, reference->data());
        beside.samples = buffer->samples;
        beside.taken = 0;
    }
    std::vector<std::int16_t> lanes(16 * static_cast<std::size_t>(valueCount) + 16, kOld);
    const std::int32_t interpolated = ecgplug::decodeLeadValuesAvx512(
        coded, valueCount, rows.data(), reference != nullptr ? &beside : nullptr, lanes.data());

    const std::vector<std::int16_t> expected = plainValues(streams, valueCount);
    for (std::size_t c = 0; c < expected.size(); ++c)
        ASSERT_EQ(rows[c], expected[c]) << what << ": value " << c / 8 << " of lead " << c % 8;
    for (std::size_t c = expected.size(); c < rows.size(); ++c) ASSERT_EQ(rows[c], kOld) << what << ": written past";
    // The half-rate rows of the first `interpolated` values, sums in 32 bits,
    // and nothing behind them.
    ASSERT_GE(interpolated, 0) << what;
    ASSERT_LE(interpolated, valueCount) << what;
    const std::size_t written = interpolated == 0 ? 0 : 8 * (2 * static_cast<std::size_t>(interpolated) - 1);
    for (std::size_t c = 0; c < lanes.size(); ++c) {
        const std::size_t row = c / 8, lead = c % 8;
        if (c >= written) {
            ASSERT_EQ(lanes[c], kOld) << what << ": half-rate row " << row << " written past " << interpolated;
            continue;
        }
        const std::size_t m = (row + 1) / 2;
        const std::int32_t v = expected[8 * m + lead];
        const std::int32_t p = m == 0 ? v : expected[8 * (m - 1) + lead];
        const std::int32_t want = row == 0 ? v : (row % 2 == 1 ? (v + 3 * p) >> 2 : (3 * v + p) >> 2);
        ASSERT_EQ(lanes[c], static_cast<std::int16_t>(want)) << what << ": half-rate row " << row << " of lead " << lead;
    }
    if (reference == nullptr) return;
    // Whatever was taken beside the leads is what the plain reader gives, and
    // the rest follows from where it stopped.
    const std::vector<std::int16_t> samples = plainReference(*reference);
    ASSERT_LE(beside.taken, ecgplug::kReferenceValues) << what;
    for (std::int32_t j = 0; j < beside.taken; ++j)
        ASSERT_EQ(buffer->samples[j], samples[static_cast<std::size_t>(j)]) << what << ": reference value " << j;
    while (beside.taken < ecgplug::kReferenceValues && !ecgplug::readerExhausted(beside.reader))
        ecgplug::takeReferenceValues(beside, 1);
    for (std::size_t j = 0; j < samples.size(); ++j)
        ASSERT_EQ(buffer->samples[j], samples[j]) << what << ": reference value " << j << " after the rest";
}

bool skipWithoutAvx512() { return !ecgplug::platform::cpuHasAvx512(); }

TEST(LeadValuesAvx512, AgreeWithThePlainReaderOnGivenStreams) {
    if (skipWithoutAvx512()) GTEST_SKIP() << "no AVX-512: the path is not run on this processor";
    const std::vector<std::uint8_t> small[] = {
        {0x00, 0x03, 0x40, 0, 0, 0},           // 0, +1, 0, 0, 0, 0, then one 0 from behind the end
        {0x00, 0x04, 0x92, 0x40, 0, 0, 0, 0},  // +1 four times, then 0
        {0x00, 0x02, 0, 0},                    // no code bytes: one 0
        {0x00, 0x01, 0},                       // streamLength 1: no value
        {0xFF, 0xFF, 0, 0},                    // negative streamLength: no value
        {0x00, 0x04, 0xF0, 0x0F, 0, 0, 0, 0},  // a word escape running past the end
    };
    std::mt19937 random(41);
    for (std::size_t s = 0; s < std::size(small); ++s) {
        for (const std::int32_t count : {0, 1, 2, 3, 7, 1250}) {
            Streams streams;
            // Lane s % 8 short, the others long streams of every code form.
            for (std::size_t i = 0; i < 8; ++i)
                streams[i] = i == s % 8 ? small[s] : encodeStream(randomValues(random, 1300, 4), 4);
            expectSameAsPlain(streams, count, nullptr, "stream " + std::to_string(s) + ", " + std::to_string(count));
        }
    }
}

TEST(LeadValuesAvx512, AgreeWithThePlainReaderOnRandomStreams) {
    if (skipWithoutAvx512()) GTEST_SKIP() << "no AVX-512: the path is not run on this processor";
    std::mt19937 random(42);
    for (int round = 0; round < 60; ++round) {
        Streams streams;
        // Lengths from a handful of values to more than the decode takes.
        for (auto& stream : streams)
            stream = randomStream(random, static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 1400)(random)), 4);
        const std::vector<std::uint8_t> reference = randomStream(random, 2500, 7);
        const std::int32_t count = round % 3 == 0 ? 1250 : std::uniform_int_distribution<int>(0, 1400)(random);
        expectSameAsPlain(streams, count, round % 2 == 0 ? &reference : nullptr, "round " + std::to_string(round));
    }
}

// Long codes up to the very end of the stream that ends first, at every bit
// alignment: that lane's windows are made from its last bytes and zeros, never
// from a byte behind its stream, while the other lanes go on side by side.
TEST(LeadValuesAvx512, HandOverAtEveryStreamEnd) {
    if (skipWithoutAvx512()) GTEST_SKIP() << "no AVX-512: the path is not run on this processor";
    std::mt19937 random(43);
    const std::int32_t forms[] = {32767, -32768, 100, -5, 0, 1};
    for (int round = 0; round < 200; ++round) {
        Streams streams;
        for (std::size_t i = 0; i < 8; ++i) {
            const int count = i == static_cast<std::size_t>(round % 8) ? 8 + round / 8 : 1300;
            std::vector<std::int32_t> values(static_cast<std::size_t>(count));
            for (std::int32_t& v : values) v = forms[std::uniform_int_distribution<int>(0, 5)(random)];
            streams[i] = encodeStream(values, 4);
        }
        expectSameAsPlain(streams, 1250, nullptr, "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace ecgtest
