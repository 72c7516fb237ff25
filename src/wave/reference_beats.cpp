#include "reference_beats.h"

#include <cstring>

#include "bit_reader.h"
#include "interpolate.h"
#include "platform/platform.h"

namespace ecgplug {

void decodeReferenceStream(StreamDecoder& decoder) {
    constexpr int kValues = kStoredLeads * kHalfRateBeatSamples;
    std::int16_t* samples = decoder.reference->samples;
    BitReader reader;
    startReader(reader, decoder.streams->referenceStream);
    for (int j = 0; j < kValues && !readerExhausted(reader); ++j) {
        refillWindow(reader);
        samples[j] = takeReferenceValue(reader);
    }
    // Second differences, integrated in 16-bit wrap-around arithmetic; the eight
    // blocks go side by side so that their chains overlap.
    for (int t = 2; t < kHalfRateBeatSamples; ++t) {
        for (int k = 0; k < kStoredLeads; ++k) {
            std::int16_t* s = samples + kHalfRateBeatSamples * k;
            s[t] = static_cast<std::int16_t>(s[t] + 2 * s[t - 1] - s[t - 2]);
        }
    }
}

void upsampleReference(ReferenceBuffer& reference) {
    platform::ScratchBlock scratch = platform::takeScratch(kReferenceScratchBytes);
    if (scratch.bytes == nullptr) {
        platform::reportOutOfMemory();
        return;
    }
    // c bytes of samples in use. A byteCount beyond the buffer is clipped to it,
    // and no block is written past its last sample.
    constexpr std::int32_t kSampleBytes = sizeof reference.samples;
    constexpr std::int32_t kMostFullRateBlocks = kSampleBytes / (2 * kFullRateBeatSamples);
    std::int32_t count = static_cast<std::int32_t>(reference.byteCount) - 2;
    count = count < 0 ? 0 : (count > kSampleBytes ? kSampleBytes : count);
    reference.byteCount = static_cast<std::uint16_t>(2 * count + 2);
    std::memcpy(scratch.bytes, reference.samples, static_cast<std::size_t>(count));
    const auto* halfRate = reinterpret_cast<const std::int16_t*>(scratch.bytes);
    std::int32_t blocks = count / (2 * kHalfRateBeatSamples);
    blocks = blocks < kMostFullRateBlocks ? blocks : kMostFullRateBlocks;
    for (std::int32_t k = 0; k < blocks; ++k)
        interpolate2xApart(halfRate + kHalfRateBeatSamples * k, reference.samples + kFullRateBeatSamples * k,
                           kHalfRateBeatSamples, kReferenceDivisor);
    platform::releaseScratch(scratch);
}

}  // namespace ecgplug
