/*
 * Turns the coded reference stream into eight half-rate beats and doubles their rate in a separate
 * step. startReferenceValues comes first; values may then be taken piecemeal through the header's
 * inline readers, and finishReferenceStream drains the rest and integrates the second differences.
 * Integration uses rows of one sample with a cell per lead, so all leads advance together, and the
 * result stays in both layouts. upsampleReference needs only the finished samples.
 */
#include "reference_beats.h"

#include <cstring>

#include "bit_reader.h"
#include "interpolate.h"
#include "interpolate_avx512.h"
#include "platform/lanes.h"
#include "platform/platform.h"

namespace ecgplug {

namespace {

constexpr int kBlockedSamples = kHalfRateBeatSamples / kLaneCells * kLaneCells;  // 296

// The inverse of spreadReferenceLanes. Samples 296 to 299 do not fill an 8 by 8 block, so they are
// moved cell by cell.
void gatherReferenceLanes(const std::int16_t* lanes, std::int16_t* samples) {
    for (int t = 0; t < kBlockedSamples; t += kLaneCells)
        platform::transposeEight(lanes + kLaneCells * t, kLaneCells, samples + t, kHalfRateBeatSamples);
    for (int t = kBlockedSamples; t < kHalfRateBeatSamples; ++t)
        for (int k = 0; k < kStoredLeads; ++k) samples[kHalfRateBeatSamples * k + t] = lanes[kLaneCells * t + k];
}

}  // namespace

void spreadReferenceLanes(const std::int16_t* samples, std::int16_t* lanes) {
    for (int t = 0; t < kBlockedSamples; t += kLaneCells)
        platform::transposeEight(samples + t, kHalfRateBeatSamples, lanes + kLaneCells * t, kLaneCells);
    for (int t = kBlockedSamples; t < kHalfRateBeatSamples; ++t)
        for (int k = 0; k < kStoredLeads; ++k) lanes[kLaneCells * t + k] = samples[kHalfRateBeatSamples * k + t];
}

void startReferenceValues(ReferenceValues& values, const StreamDecoder& decoder) {
    startReader(values.reader, decoder.streams->referenceStream);
    values.samples = decoder.reference->samples;
    values.taken = 0;
    // Zero makes the first takeReferenceLookup work out a run from the reader's position at that
    // time, even if values were taken with a separate run counter before.
    values.safe = 0;
}

void finishReferenceStream(ReferenceValues& values, StreamDecoder& decoder) {
    // A local copy, so that the reader stays in registers beside the sample stores.
    ReferenceValues local = values;
    while (takeReferenceLookup(local)) {
    }
    values = local;
    std::int16_t* samples = values.samples;
    // Second differences, integrated in 16-bit wrap-around arithmetic, all
    // eight blocks at once in the lane copy.
    std::int16_t* lanes = decoder.referenceLanes;
    spreadReferenceLanes(samples, lanes);
    // Rows go upward because each needs the two finished rows before it: stored 4, 8, 4 gives 4 +
    // 2 * 8 - 4 = 16 in row 2.
    for (int t = 2; t < kHalfRateBeatSamples; ++t) {
        std::int16_t* s = lanes + kLaneCells * t;
        for (int i = 0; i < kLaneCells; ++i)
            s[i] = static_cast<std::int16_t>(s[i] + 2 * s[i - kLaneCells] - s[i - 2 * kLaneCells]);
    }
    gatherReferenceLanes(lanes, samples);
}

template <platform::LanesPath path>
void upsampleReference(ReferenceBuffer& reference) {
    // Only the bytes copied in are read.
    platform::ScratchBlock scratch = platform::takeScratch(kReferenceScratchBytes, platform::ScratchFill::unset);
    if (scratch.bytes == nullptr) {
        platform::reportOutOfMemory();
        return;
    }
    // c bytes of samples in use. A byteCount beyond the buffer is clipped to it,
    // and no block is written past its last sample.
    constexpr std::int32_t kSampleBytes = sizeof reference.samples;
    constexpr std::int32_t kMostFullRateBlocks = kSampleBytes / (2 * kFullRateBeatSamples);
    // The count includes its own two bytes: 4802 gives 4800 bytes of samples, eight blocks and a
    // new byteCount of 9602.
    std::int32_t count = static_cast<std::int32_t>(reference.byteCount) - 2;
    count = count < 0 ? 0 : (count > kSampleBytes ? kSampleBytes : count);
    reference.byteCount = static_cast<std::uint16_t>(2 * count + 2);
    // Full-rate block 0 fills samples 0 to 599, over half-rate block 1 at 300 to 599, so the input
    // is copied out first.
    std::memcpy(scratch.bytes, reference.samples, static_cast<std::size_t>(count));
    const auto* halfRate = reinterpret_cast<const std::int16_t*>(scratch.bytes);
    std::int32_t blocks = count / (2 * kHalfRateBeatSamples);
    // 14400 bytes hold 24 half-rate blocks, but only 12 fit at full rate.
    blocks = blocks < kMostFullRateBlocks ? blocks : kMostFullRateBlocks;
    for (std::int32_t k = 0; k < blocks; ++k) {
        const std::int16_t* from = halfRate + kHalfRateBeatSamples * k;
        std::int16_t* to = reference.samples + kFullRateBeatSamples * k;
        if constexpr (path == platform::LanesPath::avx512)
            interpolateReferenceAvx512(from, to, kHalfRateBeatSamples);
        else
            interpolate2xApart(from, to, kHalfRateBeatSamples, kReferenceDivisor);
    }
    platform::releaseScratch(scratch);
}

template void upsampleReference<platform::LanesPath::base>(ReferenceBuffer&);
template void upsampleReference<platform::LanesPath::avx512>(ReferenceBuffer&);

}  // namespace ecgplug
