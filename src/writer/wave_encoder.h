// Internal to the writer: eight stored leads in, the waveform section's beat
// table, header group 0 and nine coded streams out.
//
//   microvolts -> half-rate units (placed just above zero, or centred and clipped)
//   QRS detection -> dominant class -> half-rate fit of each lead, baseline removed
//   -> reference beats and beat places (position, phase), at half rate, then
//      through the decoder's full-rate re-insertion (all beats shifted together
//      by quarter rows, then each beat's place) -> reference stream
//   -> real decode of the reference alone: exactly what the decoder adds back
//   -> residual = signal - that, fitted at quarter rate, quantised to coded steps
//      against the decoder's own interpolation, twice: the second time each of
//      the twelve leads weighed by the slope of its PRDN where the first left it
//      -> first differences -> lead streams
//   -> real decode of everything; the reference beats and places fitted again to
//      the signal less the decoded rhythm, the rhythm coded again, and the record
//      whose decoded cost is lower kept
//
// The effort (search_effort.h) decides how much of this runs and how long each
// search goes on; the most effort runs all of it.
#pragma once

#include <cstdint>

#include "rates.h"
#include "run_code.h"
#include "wave_section.h"
#include "writer_error.h"

namespace ecgplug::writer {

// The eight stored leads in stream order: I, II, V1 to V6, at 500 Hz. When the
// input also has III, aVR, aVL and aVF, they come along: the record derives them
// from I and II, and where the input's own do not agree with that, I and II are
// chosen for all six limb leads together (otherwise they are taken as they are).
using format::kDerivedLeadCount;
struct StoredLeads {
    double microvolts[kStoredLeadCount][kFullRateSamples];
    bool derivedGiven;
    double derivedMicrovolts[kDerivedLeadCount][kFullRateSamples];  // III, aVR, aVL, aVF
};

// The trade-off between record size and fidelity: 1 (smallest records) to 100
// (closest to the input); 0 takes kDefaultQuality. Every 5 steps halve or
// double what a bit of the lead streams may cost in error.
inline constexpr int kMinQuality = 1;
inline constexpr int kMaxQuality = 100;
inline constexpr int kDefaultQuality = 50;

// How long the encoder searches for a smaller record of the same fidelity: 0
// (a plain fit, fastest) to 8 (every pass it has, slowest).
inline constexpr int kLeastEffort = 0;
inline constexpr int kMostEffort = 8;
inline constexpr int kDefaultEffort = 4;

struct EncoderOptions {
    bool useGivenGroup0;       // true: group0 below goes into the record as given
    HeaderGroupValues group0;  // otherwise the tag is kept and the rest comes from the beats
    int quality;               // kMinQuality to kMaxQuality, or 0 for kDefaultQuality
    bool effortGiven;          // false: kDefaultEffort
    int effort;                // kLeastEffort to kMostEffort
};

struct EncodedWaveforms {
    std::int32_t beatCount;
    PositionValue beats[kMaxBeats];
    std::int32_t dominantBeats;        // beats whose reference beat is re-inserted
    HeaderGroupValues group0;
    std::uint8_t referenceStream[kMaxReferenceStreamLength];          // streamLength first
    std::uint8_t leadStreams[kStoredLeadCount][kMaxLeadStreamLength];
    std::int32_t clippedSamples[kStoredLeadCount];  // input samples beyond the format's range
};

// Encodes `leads`. Errors: OutOfMemory, ValueOutOfRange (a quality outside 0 and
// 1 to 100, or a given effort outside 0 to 8), and (should a stream ever not fit) StreamTooLong.
WriterError encodeWaveforms(const StoredLeads& leads, const EncoderOptions& options, EncodedWaveforms& encoded);

// Points `section`'s beat table, group 0 and streams at `encoded` (which must
// outlive it); the other fields of `section` are left as they are.
void useEncodedWaveforms(const EncodedWaveforms& encoded, WaveSection& section);

// Length of a coded stream from its streamLength field.
std::int32_t streamLengthOf(const std::uint8_t* stream);

}  // namespace ecgplug::writer
