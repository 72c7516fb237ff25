// The decoding core's sequence:
//
//   reference stream --decodeReferenceStream--> 8 x 300 half-rate beats
//   lead streams --decodeLeadStreams--> R half-rate lane rows (8 leads side by side)
//   lane rows + beats --reinsertReferenceBeats--> rhythm with its beats back
//   lane rows --upsampleRhythm--> 2R output rows of 16 cells (divisor 64)
//   beats --upsampleReference--> 8 x 600 full-rate beats (divisor 128)
//
// The decode that item 3836 runs (decodeWaveStreamsToLeads) takes fewer passes:
//
//   lead streams + reference stream side by side --> integrated quarter-rate
//     values, 8 x 300 half-rate beats --> R half-rate lane rows
//   lane rows + beats --reinsertReferenceBeats--> rhythm with its beats back
//   lane rows --outputRhythm--> 12 lead areas of 2R samples: filtered, turned
//     about, limb leads derived and means taken in one pass, then centred
//   beats --upsampleReference--> 8 x 600 full-rate beats
#include "core.h"

#include "interpolate.h"
#include "reference_beats.h"
#include "reinsertion.h"
#include "rhythm_leads.h"
#include "rhythm_output.h"
#include "stream_decoder.h"

namespace ecgplug {
namespace {

constexpr std::uint16_t kFullReferenceBytes = sizeof(ReferenceBuffer);  // 14402: room for 12 leads

// The half-rate lane rows to full-rate output rows: leads in cells 4 to 11,
// every other cell 0. Reading the lane rows (the last quarter of the output
// rows) from the front while writing from the front never overtakes them.
void upsampleRhythm(StreamDecoder& decoder) {
    interpolate2xSideBySide(decoder.laneRows, decoder.rowCount, kRhythmDivisor, decoder.rows);
    decoder.rowCount *= 2;
}

}  // namespace

StreamDecoder startDecoder(const CodedStreams& streams, const BeatEntry* beatTable, RowMatrix& rhythm,
                           ReferenceBuffer& reference) {
    const std::int32_t rowCount = streams.halfRateRows;
    const std::int32_t outputCells = 2 * rowCount * kOutputRowCells;
    return StreamDecoder{
        &streams,
        beatTable,
        rhythm.rows,
        rowCount,
        &reference,
        rhythm.rows + (outputCells - kLaneCells * rowCount),
        reference.samples + kStoredLeads * kHalfRateBeatSamples,
    };
}

std::int32_t decodeWaveStreamsToLeads(const CodedStreams& streams, const BeatEntry* beatTable, std::int16_t* storage,
                                      ReferenceBuffer& reference, std::int16_t* leads, platform::LanesPath path) {
    const std::int32_t rowCount = streams.halfRateRows;
    // The quarter-rate values in the first third, the half-rate rhythm behind them.
    StreamDecoder decoder{&streams,   beatTable,               storage,
                          rowCount,   &reference,              storage + (kLaneCells / 2) * rowCount,
                          reference.samples + kStoredLeads * kHalfRateBeatSamples};
    decodeLeadAndReferenceStreams(decoder, path);
    reinsertReferenceBeats(decoder, path);
    reference.byteCount = kHalfRateReferenceBytes;
    outputRhythm(decoder.laneRows, rowCount, leads, path);
    upsampleReference(reference, path);
    reference.byteCount = kFullReferenceBytes;
    return 0;
}

std::int32_t decodeWaveStreams(const CodedStreams& streams, const BeatEntry* beatTable, RowMatrix& rhythm,
                               ReferenceBuffer& reference) {
    const std::int32_t fullRateRows = 2 * static_cast<std::int32_t>(streams.halfRateRows);
    if (rhythm.capacity < fullRateRows) return -1;
    rhythm.rowCount = streams.halfRateRows;

    StreamDecoder decoder = startDecoder(streams, beatTable, rhythm, reference);
    decodeReferenceStream(decoder);
    decodeLeadStreams(decoder);
    reinsertReferenceBeats(decoder);
    reference.byteCount = kHalfRateReferenceBytes;
    upsampleRhythm(decoder);
    upsampleReference(reference);

    rhythm.rowCount = static_cast<std::uint16_t>(decoder.rowCount);
    reference.byteCount = kFullReferenceBytes;
    return 0;
}

}  // namespace ecgplug
