// The decoding core's sequence, each stage in the form the processor runs best
// (decode_stages.h):
//
//   lead streams + reference stream side by side --> integrated quarter-rate
//     values, 8 x 300 half-rate beats --> R half-rate lane rows
//   lane rows + beats --reinsertBeats--> rhythm with its beats back
//   lane rows --outputRhythm--> 12 lead areas of 2R samples: filtered (divisor
//     64), turned about, limb leads derived and means taken in one pass, then
//     centred
//   beats --upsampleReference--> 8 x 600 full-rate beats (divisor 128)
#include "core.h"

#include "decode_stages.h"
#include "reference_beats.h"
#include "stream_decoder.h"

namespace ecgplug {

std::int32_t decodeWaveStreamsToLeads(const CodedStreams& streams, const BeatEntry* beatTable, std::int16_t* storage,
                                      ReferenceBuffer& reference, std::int16_t* leads, RhythmMeans& means) {
    return decodeWithStages(decodeStages(), streams, beatTable, storage, reference, leads, means);
}

}  // namespace ecgplug
