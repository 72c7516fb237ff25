// Test support: inputs and storage for one run of the decoding core, as the
// decode driver lays them out (a zero-filled reference buffer, the beat table
// with its end entry), and row storage for `capacity` output rows in which the
// plain core works and into which the library's decode is put back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cpu_paths.h"
#include "support/plain_core.h"
#include "support/run_code_encoder.h"
#include "wave/core.h"
#include "wave/stream_decoder.h"

namespace ecgtest {

struct CoreInput {
    std::uint16_t halfRateRows = 2500;
    std::vector<std::uint8_t> referenceStream = emptyStream();
    std::array<std::vector<std::uint8_t>, 8> leadStreams = {emptyStream(), emptyStream(), emptyStream(),
                                                            emptyStream(), emptyStream(), emptyStream(),
                                                            emptyStream(), emptyStream()};
    std::vector<ecgplug::BeatEntry> beats;  // the end entry is added
};

ecgplug::BeatEntry beat(std::uint16_t position, int kind, int phase = 2);

// The instruction paths this processor runs (the 8-lane one always), and a
// name for each.
std::vector<ecgplug::platform::LanesPath> lanesPaths();
const char* nameOf(ecgplug::platform::LanesPath path);

// Storage and records for one decode; the input is copied and kept.
class CoreRun {
public:
    explicit CoreRun(CoreInput input, std::uint16_t capacity = 12000);
    CoreRun(const CoreRun&) = delete;
    CoreRun& operator=(const CoreRun&) = delete;

    // The library's decode (the one item 3836 runs), from working cells full
    // of old data, into `leads` and `means`; then its eight stored leads put
    // back into output rows as they were before centring (cells 4 to 11, the
    // mean added back; cells 0 to 3 and 12 to 15 0), rowCount 2 x halfRateRows.
    std::int32_t decode();
    std::int32_t decode(ecgplug::platform::LanesPath path);  // the same on one path
    std::int32_t decodePlain();  // the plain step-by-step core, in the rows

    std::int16_t cell(std::int32_t row, int c) const { return rows[static_cast<std::size_t>(16 * row + c)]; }
    std::int16_t lead(std::int32_t row, int lead) const { return cell(row, 4 + lead); }

    CoreInput input;
    std::vector<ecgplug::BeatEntry> beatTable;
    std::vector<std::int16_t> rows;
    std::unique_ptr<ecgplug::ReferenceBuffer> reference;
    ecgplug::CodedStreams streams;
    plain::RowMatrix rhythm;
    std::vector<std::int16_t> storage;  // the library decode's working cells
    std::vector<std::int16_t> leads;    // its twelve lead areas, centred
    ecgplug::RhythmMeans means{};

private:
    std::int32_t putBack(std::int32_t result);
};

// A decoder context over run's working cells, laid out as the library's decode
// lays them out, for running its stages one by one.
ecgplug::StreamDecoder stageDecoder(CoreRun& run);

// The reference stream alone, as the library decodes it beside the lead
// streams: its 2400 values, the integration and the lane copy.
void decodeReferenceStreamAlone(ecgplug::StreamDecoder& decoder);

// Every cell that carries a signal (cells 1 to 15 of rows 0 to rowCount - 1),
// every reference sample, byteCount, rowCount, and the storage behind the
// output rows, compared.
::testing::AssertionResult sameResult(const CoreRun& a, const CoreRun& b);

}  // namespace ecgtest
