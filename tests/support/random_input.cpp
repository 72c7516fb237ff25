/*
 * Builds random input for the decoding core: coded streams, beat tables and the two combined in a
 * CoreInput. About three streams in four are encoded from chosen values, the others are raw bytes
 * under a length header. Everything is drawn from the caller's generator, so an added, dropped or
 * reordered draw changes the rest of the input that a seed gives.
 */
#include "support/random_input.h"

namespace ecgtest {
namespace {

int pick(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

}  // namespace

std::vector<std::int32_t> randomValues(std::mt19937& random, std::size_t count, int runLimit) {
    // Holds both sides of the points where a code changes form: 3 and 4 for run limit 4, 6 and 7
    // for run limit 7, then 7 and 8, 127 and 128 in the escapes. Times 4, 8191 and -8192 just stay
    // within 16 bits.
    static const std::int32_t kEdges[] = {0, 1, -1, 3, -3, 4, -4, 6, -6, 7, -7, 8, -8, 127, -127, 128, -128,
                                          255, -255, 32767, -32768, 8191, -8192};
    std::vector<std::int32_t> values(count);
    for (std::int32_t& v : values) {
        switch (pick(random, 0, 5)) {
            case 0: v = 0; break;
            case 1: v = pick(random, -(runLimit - 1), runLimit - 1); break;
            case 2: v = pick(random, -7, 7); break;
            case 3: v = pick(random, -127, 127); break;
            case 4: v = pick(random, -32768, 32767); break;
            default: v = kEdges[pick(random, 0, static_cast<int>(std::size(kEdges)) - 1)]; break;
        }
    }
    return values;
}

std::vector<std::uint8_t> randomStream(std::mt19937& random, std::size_t count, int runLimit) {
    if (pick(random, 0, 3) != 0) return encodeStream(randomValues(random, count, runLimit), runLimit);
    const auto codeBytes = static_cast<std::size_t>(pick(random, 0, static_cast<int>(count) * 2));
    std::vector<std::uint8_t> stream = {static_cast<std::uint8_t>((codeBytes + 2) >> 8),
                                        static_cast<std::uint8_t>(codeBytes + 2)};
    const int density = pick(random, 0, 4);  // more 1-bits make longer codes
    for (std::size_t i = 0; i < codeBytes; ++i) {
        auto byte = static_cast<std::uint8_t>(pick(random, 0, 255));
        // Each pass halves the expected share of 0-bits, from 1 in 2 at density 0 to 1 in 32 at
        // density 4.
        for (int d = 0; d < density; ++d) byte = static_cast<std::uint8_t>(byte | pick(random, 0, 255));
        stream.push_back(byte);
    }
    // Leaves zero bytes behind the declared length for a last value whose bits run past it: 10
    // code bytes give length 12 in 24 bytes.
    stream.resize(2 * (codeBytes + 2), 0);
    return stream;
}

std::vector<ecgplug::BeatEntry> randomBeats(std::mt19937& random, std::int32_t rowCount, bool wild) {
    std::vector<ecgplug::BeatEntry> beats;
    const int count = pick(random, 0, wild ? 40 : 24);
    std::int32_t position = pick(random, 0, 300);
    for (int b = 0; b < count; ++b) {
        std::uint16_t at;
        if (wild) {
            const int form = pick(random, 0, 3);
            at = static_cast<std::uint16_t>(form == 0   ? pick(random, 0, 0xFFFE)
                                            : form == 1 ? pick(random, -400, rowCount + 400) & 0xFFFF
                                                        : pick(random, 0, rowCount));
            // A drawn -1 wraps to 0xFFFF, which would end the table early.
            if (at == ecgplug::kBeatTableEnd) at = 0;
        } else {
            if (position >= rowCount) break;
            at = static_cast<std::uint16_t>(position);
            // About one step in four is 80 rows or less, which crowds neighbouring windows.
            position += pick(random, 0, 3) == 0 ? pick(random, 1, 80) : pick(random, 80, 400);
        }
        beats.push_back({at, static_cast<std::uint8_t>(pick(random, 0, 255)), 0});
    }
    return beats;
}

CoreInput randomCoreInput(std::mt19937& random, std::uint16_t halfRateRows, bool wildBeats) {
    CoreInput input;
    input.halfRateRows = halfRateRows;
    // Gives 0 to 40 values more than half the rows; the added 20 keeps the count from going
    // negative when there are few rows.
    const auto leadValues = static_cast<std::size_t>(halfRateRows / 2 + pick(random, -20, 20) + 20);
    input.referenceStream = randomStream(random, static_cast<std::size_t>(pick(random, 0, 2500)), 7);
    for (auto& stream : input.leadStreams) stream = randomStream(random, leadValues, 4);
    input.beats = randomBeats(random, halfRateRows, wildBeats);
    return input;
}

}  // namespace ecgtest
