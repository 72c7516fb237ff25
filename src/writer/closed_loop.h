// Internal to the waveform encoder: the library's own decode run on what the
// encoder has coded so far, so the encoder sees exactly what a host will.
#pragma once

#include "encoder_workspace.h"
#include "wave_encoder.h"

namespace ecgplug::writer {

// Decodes encoded's reference stream and beat table, with its lead streams when
// `withLeadStreams` (otherwise empty ones: the output is then exactly the
// re-inserted reference beats' share, up-sampled as the decoder does), with
// the decode item 3836 runs. Leaves the twelve rhythm leads as a host gets
// them in workspace.decodedLeads (centred), what centring took in
// workspace.decodedMeans, and the reference beats in workspace.decodedReference.
// False when the core refuses.
bool decodeThroughCore(const EncodedWaveforms& encoded, bool withLeadStreams, EncoderWorkspace& workspace);

// Full-rate sample n of lead k (0 to 11) after decodeThroughCore, centred as a
// host gets it.
inline std::int16_t centredSample(const EncoderWorkspace& workspace, int lead, int n) {
    return workspace.decodedLeads[lead * kFullRateSamples + n];
}

// Full-rate sample n of stored lead k after decodeThroughCore, before centring
// (the mean added back, 16-bit wrap-around as the centring took it).
inline std::int16_t decodedSample(const EncoderWorkspace& workspace, int lead, int n) {
    return static_cast<std::int16_t>(centredSample(workspace, lead, n) + workspace.decodedMeans.lead[lead]);
}

}  // namespace ecgplug::writer
