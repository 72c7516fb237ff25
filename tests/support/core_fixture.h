// Test support: inputs and storage for one run of the decoding core, as the
// decode driver lays them out (zero-filled row storage for `capacity` output
// rows, a zero-filled reference buffer, the beat table with its end entry).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_code_encoder.h"
#include "wave/core.h"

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

// Storage and records for one decode; the input is copied and kept.
class CoreRun {
public:
    explicit CoreRun(CoreInput input, std::uint16_t capacity = 12000);
    CoreRun(const CoreRun&) = delete;
    CoreRun& operator=(const CoreRun&) = delete;

    std::int32_t decode();       // the library's core
    std::int32_t decodePlain();  // the plain step-by-step core

    std::int16_t cell(std::int32_t row, int c) const { return rows[static_cast<std::size_t>(16 * row + c)]; }
    std::int16_t lead(std::int32_t row, int lead) const { return cell(row, 4 + lead); }

    CoreInput input;
    std::vector<ecgplug::BeatEntry> beatTable;
    std::vector<std::int16_t> rows;
    std::unique_ptr<ecgplug::ReferenceBuffer> reference;
    ecgplug::CodedStreams streams;
    ecgplug::RowMatrix rhythm;
};

// Every cell that carries a signal (cells 1 to 15 of rows 0 to rowCount - 1),
// every reference sample, byteCount, rowCount, and the storage behind the
// output rows, compared.
::testing::AssertionResult sameResult(const CoreRun& a, const CoreRun& b);

}  // namespace ecgtest
