// Internal: reference beat re-insertion. The lead streams store the rhythm
// without the reference beat at each beat whose kind is 0 or 5; this adds lead
// i's half-rate reference beat back into lead i's half-rate rhythm, lined up on
// the beat's position (row r takes sample 125 + r - p) with a quarter- or
// half-sample shift chosen by the beat's phase, cut short so as not to run into
// the neighbouring beats, and faded in and out over two rows.
#pragma once

#include "platform/cpu_paths.h"
#include "stream_decoder.h"

namespace ecgplug {

// Beat type byte: bits 0-2 kind, bits 3-5 phase.
constexpr int beatKind(std::uint8_t type) { return type & 7; }
constexpr int beatPhase(std::uint8_t type) { return (type >> 3) & 7; }

// One beat's window, rows [start, end); fadeEnd = max(start, end).
struct BeatWindow {
    std::int32_t start;
    std::int32_t end;
};

// start = max(limit, p - 124) rounded up to even; end = max(p + 30, min(p + 174,
// next - 60)) rounded down to even. Computed in 32 bits.
BeatWindow beatWindow(std::int32_t position, std::int32_t nextPosition, std::int32_t limit);

// Re-inserts every lead's beat at every beat of the table, all eight leads at
// once (decoder.laneRows, R = decoder.rowCount), from the lane copy of the
// half-rate beats (decoder.referenceLanes, samples 2400 to 4799 of the
// reference buffer), which it leaves 0.
//
// Whatever the table holds, nothing is read outside a lead's 300 reference
// samples and nothing is written outside rows 0 to R - 1: each single change
// to a row is made only when the row lies in 0 to R - 1 and the reference
// samples it takes lie in 0 to 299. Tables with increasing positions below R give
// every row the sum that the beat-by-beat rule gives. `path`: the
// instructions of the beats' bodies (base, avx2, avx512), never the sums.
template <platform::LanesPath path>
void reinsertReferenceBeats(StreamDecoder& decoder);

extern template void reinsertReferenceBeats<platform::LanesPath::base>(StreamDecoder&);
extern template void reinsertReferenceBeats<platform::LanesPath::avx2>(StreamDecoder&);
extern template void reinsertReferenceBeats<platform::LanesPath::avx512>(StreamDecoder&);

}  // namespace ecgplug
