/*
 * Decodes the host's record through both exports, then probes the waveform items with a size
 * query, an exact buffer and one a byte short. The decode goes first because the sample items copy
 * out of the WaveBlock it fills.
 */
#include "wave_reads.h"

#include "ecgplug.h"
#include "support/item_codes.h"

namespace ecgfuzz {

namespace {

void readWithEverySize(GuardedHost& host, std::uint16_t code, std::int32_t index) {
    Call query{Export::Get, code, index, true, 0, 0};
    const std::int32_t size = host.run(query);
    // An answer of 0 is a refusal, which leaves no size to build the two buffers from.
    if (size <= 0 || size > ECGPLUG_WAVEBLOCK_SIZE) return;
    Call exact{Export::Get, code, index, false, size, 0};
    host.run(exact);
    Call short_{Export::Get, code, index, false, size - 1, 0};
    // Other items may still answer a short buffer, so the check exempts them.
    require(host.run(short_) == 0 || !ecgtest::isDecodedWaveformItem(code),
            "a decoded-waveform item refuses a buffer one byte short");
}

}  // namespace

void decodeAndReadBack(GuardedHost& host) {
    const Call decodeGet{Export::Get, ECGPLUG_ITEM_DECODE, 0, false, ECGPLUG_WAVEBLOCK_SIZE, 0};
    const Call decodeSet{Export::Set, ECGPLUG_ITEM_DECODE, 0, false, ECGPLUG_WAVEBLOCK_SIZE, 0};
    host.run(decodeGet);
    host.run(decodeSet);  // the same record again: the same WaveBlock
    for (std::uint16_t code : ecgtest::kReadCompactItems) {
        if (code < 3700 || code > 4079) continue;  // the waveform-section Part only
        if (code >= 3712 && code <= 3716) {
            // 65536 has zero low 16 bits, so an index cut to 16 bits would pass for 0.
            for (std::int32_t index : {-1, 0, 1, 2, 3, 4, 5, 6, 65536}) readWithEverySize(host, code, index);
        } else if (ecgtest::itemUsesIndex(code)) {
            for (std::int32_t index : {-1, 0, 1, 2, 510, 511}) readWithEverySize(host, code, index);
        } else {
            readWithEverySize(host, code, 0);
        }
    }
}

}  // namespace ecgfuzz
