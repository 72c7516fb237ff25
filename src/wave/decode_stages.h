// Internal: the decode's stages for each instruction path, as a table of
// functions, and the table for this processor. Every path gives the same
// samples; only the instructions differ.
//
//   base    the 8-lane helpers of platform/lanes.h (SSE2, or plain loops)
//   avx2    16 lanes of 16 bits in 256-bit registers where that pays
//   avx512  as avx2, and the eight lead streams read side by side in 512-bit
//           registers
#pragma once

#include <cstdint>

#include "core.h"
#include "platform/cpu_paths.h"
#include "reference_beats.h"
#include "stream_decoder.h"

namespace ecgplug {

struct DecodeStages {
    // The lead streams and the reference stream side by side, into the
    // decoder's lane rows and reference buffer (rhythm_leads.h).
    void (*decodeStreams)(StreamDecoder& decoder);
    // The reference beats back into the lane rows (reinsertion.h).
    void (*reinsertBeats)(StreamDecoder& decoder);
    // The half-rate lane rows into the twelve centred lead areas (rhythm_output.h).
    void (*outputRhythm)(const std::int16_t* lanes, std::int32_t n, std::int16_t* leads, RhythmMeans& means);
    // The half-rate reference beats to full rate (reference_beats.h).
    void (*upsampleReference)(ReferenceBuffer& reference);
    // The code tables this path looks codes up in, read through (bit_reader.h).
    void (*warmCodeTables)();
};

// The constant table of `path`; run its stages only where the processor runs
// the path (platform::cpuHasAvx2, platform::cpuHasAvx512). Tests and
// benchmarks run every path the processor offers through it.
const DecodeStages& decodeStagesFor(platform::LanesPath path);

// The table of the widest path this processor runs, picked from the features
// the compiler's runtime read once when the library was loaded
// (platform/cpu_paths.h): the same on every call and every thread, with no
// state of the library's own (a guarded static would bring the runtime's locks
// into the DLL).
const DecodeStages& decodeStages();

// The core's sequence on `stages`, as decodeWaveStreamsToLeads (core.h)
// describes it: that runs it on decodeStages(), tests on every path's.
inline std::int32_t decodeWithStages(const DecodeStages& stages, const CodedStreams& streams,
                                     const BeatEntry* beatTable, std::int16_t* storage, ReferenceBuffer& reference,
                                     std::int16_t* leads, RhythmMeans& means) {
    const std::int32_t rowCount = streams.halfRateRows;
    // The quarter-rate values in the first third, the half-rate rhythm behind them.
    StreamDecoder decoder{&streams,   beatTable,  storage, rowCount, &reference, storage + (kLaneCells / 2) * rowCount,
                          reference.samples + kStoredLeads * kHalfRateBeatSamples};
    stages.decodeStreams(decoder);
    stages.reinsertBeats(decoder);
    reference.byteCount = kHalfRateReferenceBytes;
    stages.outputRhythm(decoder.laneRows, rowCount, leads, means);
    stages.upsampleReference(reference);
    reference.byteCount = sizeof(ReferenceBuffer);  // 14402: room for 12 leads
    return 0;
}

}  // namespace ecgplug
