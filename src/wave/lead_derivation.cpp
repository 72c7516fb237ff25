// The limb leads III, aVR, aVL and aVF from I and II, and the rhythm baseline.
#include "core.h"

#include "stream_decoder.h"

namespace ecgplug {
namespace {

constexpr int kLeadI = 0;
constexpr int kLeadII = 1;
constexpr int kFirstLeadCell = 4;     // output row cell of stored lead 0
constexpr int kFirstDerivedCell = 12;  // III, aVR, aVL, aVF in cells 12 to 15

struct LimbLeads {
    std::int16_t iii, aVR, aVL, aVF;
};

// Sums in 32 bits from sign-extended samples, shifts that round down, results
// cut to 16 bits.
inline LimbLeads limbLeads(std::int32_t i, std::int32_t ii) {
    return {
        static_cast<std::int16_t>(ii - i),
        static_cast<std::int16_t>((-(i + ii)) >> 1),
        static_cast<std::int16_t>(i - (ii >> 1)),
        static_cast<std::int16_t>(ii - (i >> 1)),
    };
}

}  // namespace

std::int32_t deriveReferenceLeads(ReferenceBuffer& reference) {
    std::int16_t* s = reference.samples;
    constexpr int n = kFullRateBeatSamples;
    for (int t = 0; t < n; ++t) {
        const LimbLeads d = limbLeads(s[n * kLeadI + t], s[n * kLeadII + t]);
        s[n * 8 + t] = d.iii;
        s[n * 9 + t] = d.aVR;
        s[n * 10 + t] = d.aVL;
        s[n * 11 + t] = d.aVF;
    }
    return 0;
}

std::int32_t deriveRhythmLeads(RowMatrix& rhythm) {
    for (std::int32_t r = 0; r < rhythm.rowCount; ++r) {
        std::int16_t* cells = rhythm.rows + kOutputRowCells * r;
        const LimbLeads d = limbLeads(cells[kFirstLeadCell + kLeadI], cells[kFirstLeadCell + kLeadII]);
        cells[kFirstDerivedCell + 0] = d.iii;
        cells[kFirstDerivedCell + 1] = d.aVR;
        cells[kFirstDerivedCell + 2] = d.aVL;
        cells[kFirstDerivedCell + 3] = d.aVF;
    }
    return 0;
}

// With no rows there is no mean, and nothing changes.
std::int32_t removeRhythmMeans(RowMatrix& rhythm) {
    constexpr int kCells = kOutputRowCells - kFirstLeadCell;  // 12 leads
    const std::int32_t rowCount = rhythm.rowCount;
    if (rowCount == 0) return 0;
    std::int32_t sums[kCells] = {};
    for (std::int32_t r = 0; r < rowCount; ++r) {
        const std::int16_t* cells = rhythm.rows + kOutputRowCells * r + kFirstLeadCell;
        for (int c = 0; c < kCells; ++c) sums[c] += cells[c];
    }
    std::int16_t means[kCells];
    for (int c = 0; c < kCells; ++c) means[c] = static_cast<std::int16_t>(sums[c] / rowCount);
    for (std::int32_t r = 0; r < rowCount; ++r) {
        std::int16_t* cells = rhythm.rows + kOutputRowCells * r + kFirstLeadCell;
        for (int c = 0; c < kCells; ++c) cells[c] = static_cast<std::int16_t>(cells[c] - means[c]);
    }
    return 0;
}

}  // namespace ecgplug
