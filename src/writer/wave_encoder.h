// Internal to the writer: eight stored leads in, the waveform section's beat
// table, header group 0 and nine coded streams out.
//
//   microvolts -> half-rate units (placed just above zero, or centred and clipped)
//   QRS detection -> dominant class -> half-rate fit of each lead, baseline removed
//   -> reference beats and beat places (position, phase) -> reference stream
//   -> real decode of the reference alone: exactly what the decoder adds back
//   -> residual = signal - that, fitted at quarter rate, quantised to coded steps
//      against the decoder's own interpolation -> first differences -> lead streams
//   -> real decode of everything: the record's output, checked
#pragma once

#include <cstdint>

#include "rates.h"
#include "run_code.h"
#include "wave_section.h"
#include "writer_error.h"

namespace ecgplug::writer {

// The eight stored leads in stream order: I, II, V1 to V6, at 500 Hz.
struct StoredLeads {
    double microvolts[kStoredLeadCount][kFullRateSamples];
};

struct EncoderOptions {
    bool useGivenGroup0;       // true: group0 below goes into the record as given
    HeaderGroupValues group0;  // otherwise the tag is kept and the rest comes from the beats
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

// Encodes `leads`. Errors: OutOfMemory, and (should a stream ever not fit)
// StreamTooLong.
WriterError encodeWaveforms(const StoredLeads& leads, const EncoderOptions& options, EncodedWaveforms& encoded);

// Points `section`'s beat table, group 0 and streams at `encoded` (which must
// outlive it); the other fields of `section` are left as they are.
void useEncodedWaveforms(const EncodedWaveforms& encoded, WaveSection& section);

// Length of a coded stream from its streamLength field.
std::int32_t streamLengthOf(const std::uint8_t* stream);

}  // namespace ecgplug::writer
