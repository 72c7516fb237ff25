#include "closed_loop.h"

#include <cstring>

namespace ecgplug::writer {

namespace {

const std::uint8_t kEmptyStream[2] = {0, 2};

}  // namespace

bool decodeThroughCore(const EncodedWaveforms& encoded, bool withLeadStreams, EncoderWorkspace& w) {
    for (int i = 0; i < encoded.beatCount; ++i)
        w.beatTable[i] = BeatEntry{encoded.beats[i].position, encoded.beats[i].type, 0};
    w.beatTable[encoded.beatCount] = BeatEntry{kBeatTableEnd, 0, 0};

    // The reader looks at no byte behind a stream's streamLength: the streams
    // are read where they are.
    CodedStreams streams{};
    streams.halfRateRows = kHalfRateSamples;
    streams.referenceStream = encoded.referenceStream;
    for (int k = 0; k < kStoredLeadCount; ++k)
        streams.leadStreams[k] = withLeadStreams ? encoded.leadStreams[k] : kEmptyStream;
    std::memset(&w.decodedReference, 0, sizeof w.decodedReference);
    return decodeWaveStreamsToLeads(streams, w.beatTable, w.decodeStorage, w.decodedReference, w.decodedLeads,
                                    w.decodedMeans) == 0;
}

}  // namespace ecgplug::writer
