// Internal to the waveform encoder: the real decoding core run on what the
// encoder has coded so far, so the encoder sees exactly what a host will.
#pragma once

#include "encoder_workspace.h"
#include "wave_encoder.h"

namespace ecgplug::writer {

// Decodes encoded's reference stream and beat table, with its lead streams when
// `withLeadStreams` (otherwise empty ones: the output is then exactly the
// re-inserted reference beats' share, up-sampled as the decoder does). Leaves full-rate output rows in workspace.rows (lead k in
// cell 4 + k, not mean-removed) and the reference beats in
// workspace.decodedReference. False when the core refuses.
bool decodeThroughCore(const EncodedWaveforms& encoded, bool withLeadStreams, EncoderWorkspace& workspace);

// Full-rate sample n of stored lead k after decodeThroughCore.
inline std::int16_t decodedSample(const EncoderWorkspace& workspace, int lead, int n) {
    return workspace.rows[n * kOutputRowCells + 4 + lead];
}

}  // namespace ecgplug::writer
