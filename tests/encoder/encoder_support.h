// Test support for the waveform encoder: decoding what it made, synthetic leads,
// and the figures the tests compare.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "writer/wave_encoder.h"

namespace ecgtest {

// The twelve decoded rhythm leads (stored leads 0 to 7, then III, aVR, aVL,
// aVF), mean removed as the WaveBlock holds them, in decoded units; and the eight
// stored leads' full-rate reference beats.
struct DecodedWaves {
    std::array<std::vector<std::int16_t>, 12> rhythm;
    std::array<std::vector<std::int16_t>, 8> reference;
};

// Decodes through the decoding core as the decode driver would.
DecodedWaves decodeEncoded(const ecgplug::writer::EncodedWaveforms& encoded);

std::unique_ptr<ecgplug::writer::StoredLeads> makeLeads(double (*microvolts)(int lead, int n));

// Streams and beat table for known reference beats (8 x 300 half-rate samples,
// multiples of 4), beats (position, kind, phase) and quarter-rate rhythm values
// (8 x 1250, multiples of 4): what an encoder would have to produce.
std::unique_ptr<ecgplug::writer::EncodedWaveforms> encodeKnown(
    const std::vector<std::vector<std::int32_t>>& references, const std::vector<ecgplug::writer::PositionValue>& beats,
    const std::vector<std::vector<std::int32_t>>& quarterRate);

// PRD in percent of `decoded` (units, scaled by the rhythm mapping) against
// `microvolts`, both mean-removed; the largest difference in microvolts, and
// the largest away from the recording's first and last `edge` samples (where the
// decoder holds its end values).
struct Fidelity {
    double prd;
    double maxError;
    double maxInnerError;
};
Fidelity compareLead(const double* microvolts, const std::vector<std::int16_t>& decoded, int edge = 10);

}  // namespace ecgtest
