/*
 * Hands the encoded beats and streams to the decoding core in the form it takes. Everything goes
 * through buffers of the workspace, so each call overwrites the rows and reference beats of the
 * one before.
 */
#include "closed_loop.h"

#include <cstring>

namespace ecgplug::writer {

namespace {

const std::uint8_t kEmptyStream[2] = {0, 2};

// Clearing the whole room first leaves zeros after the stream, with nothing left over from a
// longer stream of an earlier call.
void copyPadded(const std::uint8_t* stream, std::uint8_t* copy, std::size_t room) {
    std::memset(copy, 0, room);
    std::memcpy(copy, stream, static_cast<std::size_t>(streamLengthOf(stream)));
}

}  // namespace

bool decodeThroughCore(const EncodedWaveforms& encoded, bool withLeadStreams, EncoderWorkspace& w) {
    for (int i = 0; i < encoded.beatCount; ++i)
        w.beatTable[i] = BeatEntry{encoded.beats[i].position, encoded.beats[i].type, 0};
    // The end entry takes one slot beyond the beats, so beatCount must stay below the table's
    // capacity.
    w.beatTable[encoded.beatCount] = BeatEntry{kBeatTableEnd, 0, 0};

    CodedStreams streams{};
    streams.halfRateRows = kHalfRateSamples;
    copyPadded(encoded.referenceStream, w.referenceCopy, sizeof w.referenceCopy);
    streams.referenceStream = w.referenceCopy;
    for (int k = 0; k < kStoredLeadCount; ++k) {
        copyPadded(withLeadStreams ? encoded.leadStreams[k] : kEmptyStream, w.leadCopies[k], sizeof w.leadCopies[k]);
        streams.leadStreams[k] = w.leadCopies[k];
    }
    std::memset(w.rows, 0, sizeof w.rows);
    std::memset(&w.decodedReference, 0, sizeof w.decodedReference);
    RowMatrix rhythm{w.rows, kRowCapacity, kRowCapacity};
    return decodeWaveStreams(streams, w.beatTable, rhythm, w.decodedReference) == 0 &&
           rhythm.rowCount == kFullRateSamples;
}

}  // namespace ecgplug::writer
