// Test support: random coded streams and beat tables for comparing the
// library's core with the plain one.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "support/core_fixture.h"

namespace ecgtest {

// Values that use every code form of runLimit, with the boundaries of each form
// (0, the run values, -7..7, +-8, +-127, -128, the 16-bit extremes) among them.
std::vector<std::int32_t> randomValues(std::mt19937& random, std::size_t count, int runLimit);

// A stream of count random values, or (one time in four) of random code bytes:
// arbitrary bits, codes that run past the end included.
std::vector<std::uint8_t> randomStream(std::mt19937& random, std::size_t count, int runLimit);

// Beats in increasing order below rowCount, of every kind and phase, often close
// together; with `wild`, positions of any 16-bit value in any order.
std::vector<ecgplug::BeatEntry> randomBeats(std::mt19937& random, std::int32_t rowCount, bool wild);

// A whole input: reference and lead streams of about the length a decode
// takes, a beat table, and halfRateRows.
CoreInput randomCoreInput(std::mt19937& random, std::uint16_t halfRateRows, bool wildBeats);

}  // namespace ecgtest
