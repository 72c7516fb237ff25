// Fuzz target: a valid record frame around any waveform section. Decodes it
// through both exports, then reads every section and decoded-waveform item with
// size queries, exact buffers and buffers one byte short.
//
//   byte 0   bits 0-1 layout (Compact, Extended, both), bit 2 "HDR" prefix
//   byte 1   variable text length
//   byte 2   Extended extra block length
//   the rest block 3
#include <cstddef>
#include <cstdint>

#include "ecgplug.h"
#include "guarded_host.h"
#include "support/item_codes.h"
#include "support/record_builder.h"
#include "wave_reads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static constexpr ecgtest::Shape kShapes[] = {ecgtest::Shape::Compact, ecgtest::Shape::Extended,
                                                 ecgtest::Shape::Both, ecgtest::Shape::Compact};
    ecgtest::RecordSpec spec;
    spec.shape = kShapes[data[0] & 3];
    spec.headerPrefix = (data[0] & 4) != 0;
    spec.text = ecgtest::Bytes(data[1], 'T');
    if (spec.shape == ecgtest::Shape::Extended) spec.extra = ecgtest::Bytes(data[2], 'X');
    if (spec.shape == ecgtest::Shape::Both) spec.text.clear();
    spec.section.assign(data + 3, data + size);

    ecgfuzz::GuardedHost host(ecgtest::buildRecord(spec), true);
    ecgfuzz::decodeAndReadBack(host);
    return 0;
}
