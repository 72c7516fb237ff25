// Internal: the eight reference beats, one representative beat per stored lead.
// The reference stream carries them as second differences (run limit 7), lead
// after lead, 300 half-rate samples each; sample 125 is the fiducial point.
#pragma once

#include "bit_reader.h"
#include "platform/cpu_paths.h"
#include "stream_decoder.h"

namespace ecgplug {

inline constexpr std::uint16_t kHalfRateReferenceBytes = 2 + 2 * kStoredLeads * kHalfRateBeatSamples;  // 4802
inline constexpr std::size_t kReferenceScratchBytes = sizeof(ReferenceBuffer);                        // 14402

// The reference stream read a few values at a time, so that the serial chain
// of its codes can run beside the lead streams'. Up to 2400 values go into
// samples 0-2399 (times four, 16-bit); samples the stream does not reach keep
// their content. The values are the same however they are taken.
inline constexpr std::int32_t kReferenceValues = kStoredLeads * kHalfRateBeatSamples;  // 2400
inline constexpr std::int32_t kLongestReferenceCode = kReferenceRunLimit + 24;          // bits

struct ReferenceValues {
    BitReader reader;
    std::int16_t* samples;  // the reference buffer's samples
    std::int32_t taken;     // values stored so far
    std::int32_t safe;      // values of the current run before the end (valuesBeforeEnd) not yet taken
};

void startReferenceValues(ReferenceValues& values, const StreamDecoder& decoder);

// Up to `count` more values; none once 2400 are stored or the stream is
// exhausted (tested before each value, never inside a code).
inline std::int16_t nextReferenceValue(BitReader& reader) {
    if (reader.windowEnd - reader.position < kLongestReferenceCode) refillWindow(reader);
    if constexpr (platform::kWideRegisters)
        return takeReferenceValue(reader);
    else
        return takeReferenceValueInHalves(reader);  // no 64-bit shift by a variable count
}

inline void takeReferenceValues(ReferenceValues& values, int count) {
    for (int c = 0; c < count; ++c) {
        if (values.taken >= kReferenceValues || readerExhausted(values.reader)) return;
        values.samples[values.taken++] = nextReferenceValue(values.reader);
    }
}

// How many of the next values come before the end whatever they are: a code
// takes at most 31 bits, so with b code bits left the next b / 31 + 1 do (0
// once 2400 are stored or the stream is exhausted).
inline std::int32_t valuesBeforeEnd(const ReferenceValues& values) {
    if (values.taken >= kReferenceValues || readerExhausted(values.reader)) return 0;
    const std::int32_t run = 1 + codeBitsLeft(values.reader) / kLongestReferenceCode;
    return run < kReferenceValues - values.taken ? run : kReferenceValues - values.taken;
}

// takeReferenceValues with the end test made once per such run: `safe`
// counts the values left in the current one (0 to start with).
inline void takeReferenceValuesInRuns(ReferenceValues& values, std::int32_t& safe, int count) {
    for (int c = 0; c < count; ++c) {
        if (safe == 0 && (safe = valuesBeforeEnd(values)) == 0) return;
        --safe;
        values.samples[values.taken++] = nextReferenceValue(values.reader);
    }
}

// One lookup's values: one or two more, in the runs of valuesBeforeEnd (two
// only while two are left in the run, so that the second of a lookup that
// gives one is written where the next value goes). False at the end.
inline bool takeReferenceLookup(ReferenceValues& values) {
    if (values.safe < 2) {
        if (values.safe == 0 && (values.safe = valuesBeforeEnd(values)) == 0) return false;
        if (values.safe == 1) {
            values.safe = 0;
            values.samples[values.taken++] = nextReferenceValue(values.reader);
            return true;
        }
    }
    BitReader& reader = values.reader;
    if (reader.windowEnd - reader.position < kLongestReferenceCode) refillWindow(reader);
    const int count = takeReferencePair(reader, values.samples + values.taken);
    values.taken += count;
    values.safe -= count;
    return true;
}

// The values not yet taken, then each lead's block of 300 integrated afresh
// (its first two samples are absolute), and a lane copy of the beats left in
// decoder.referenceLanes for the re-insertion.
void finishReferenceStream(ReferenceValues& values, StreamDecoder& decoder);

// The lane copy: lane row t (8 cells) holds sample t of every lead's half-rate
// beat (samples: 8 x 300, lead after lead).
void spreadReferenceLanes(const std::int16_t* samples, std::int16_t* lanes);

// Brings the half-rate blocks that byteCount counts (600 bytes each) to full
// rate: block k becomes samples 600k to 600k+599, byteCount 2c + 2 for c bytes
// of samples. Needs a 14402-byte scratch area; without one it shows the
// out-of-memory message and changes nothing. `path`: the instructions used
// (base or avx512), never the samples.
template <platform::LanesPath path>
void upsampleReference(ReferenceBuffer& reference);

extern template void upsampleReference<platform::LanesPath::base>(ReferenceBuffer&);
extern template void upsampleReference<platform::LanesPath::avx512>(ReferenceBuffer&);

}  // namespace ecgplug
