/*
 * Builds the storage that a decoding run reads and writes, runs either of two decoders on it, and
 * compares two finished runs. The constructor points the stream and row records into vectors the
 * object owns, then decode() or decodePlain() fills the rows and the reference buffer in place. To
 * compare the decoders, give each its own CoreRun made from the same input and pass both to
 * sameResult.
 */
#include "support/core_fixture.h"

#include <algorithm>
#include <cstring>

#include "support/plain_core.h"

namespace ecgtest {

ecgplug::BeatEntry beat(std::uint16_t position, int kind, int phase) {
    // The kind takes the low three bits and the phase the bits above: kind 1 with phase 2 is 1 |
    // 16 = 17. A kind above 7 would run into the phase.
    return {position, static_cast<std::uint8_t>(kind | (phase << 3)), 0};
}

CoreRun::CoreRun(CoreInput in, std::uint16_t capacity)
    : input(std::move(in)),
      rows(static_cast<std::size_t>(capacity) * 16, 0),
      reference(std::make_unique<ecgplug::ReferenceBuffer>()) {
    std::memset(reference.get(), 0, sizeof(ecgplug::ReferenceBuffer));
    beatTable = input.beats;
    // The decoder gets a bare pointer to the table, so this entry is what marks its end.
    beatTable.push_back({ecgplug::kBeatTableEnd, 0, 0});
    streams.halfRateRows = input.halfRateRows;
    // These pointers stay valid only while the vectors in `input` are not resized.
    streams.referenceStream = input.referenceStream.data();
    for (int i = 0; i < 8; ++i) streams.leadStreams[i] = input.leadStreams[static_cast<std::size_t>(i)].data();
    rhythm = {rows.data(), capacity, capacity};
}

std::int32_t CoreRun::decode() { return ecgplug::decodeWaveStreams(streams, beatTable.data(), rhythm, *reference); }

std::int32_t CoreRun::decodePlain() { return plain::decodeWaveStreams(streams, beatTable.data(), rhythm, *reference); }

::testing::AssertionResult sameResult(const CoreRun& a, const CoreRun& b) {
    // Must come first, as the loops below take their bounds from `a` alone.
    if (a.rhythm.rowCount != b.rhythm.rowCount)
        return ::testing::AssertionFailure() << "rowCount " << a.rhythm.rowCount << " vs " << b.rhythm.rowCount;
    if (a.reference->byteCount != b.reference->byteCount)
        return ::testing::AssertionFailure() << "byteCount " << a.reference->byteCount << " vs "
                                             << b.reference->byteCount;
    for (int s = 0; s < 7200; ++s)
        if (a.reference->samples[s] != b.reference->samples[s])
            return ::testing::AssertionFailure() << "reference sample " << s << ": " << a.reference->samples[s]
                                                 << " vs " << b.reference->samples[s];
    for (std::int32_t r = 0; r < a.rhythm.rowCount; ++r)
        for (int c = 1; c < 16; ++c)
            if (a.cell(r, c) != b.cell(r, c))
                return ::testing::AssertionFailure() << "row " << r << " cell " << c << ": " << a.cell(r, c)
                                                     << " vs " << b.cell(r, c);
    // Catches writes past the reported rows: with 5000 rows, comparison starts at element 80000.
    const std::size_t behind = 16 * static_cast<std::size_t>(a.rhythm.rowCount);
    if (a.rows.size() != b.rows.size() ||
        !std::equal(a.rows.begin() + static_cast<std::ptrdiff_t>(behind), a.rows.end(),
                    b.rows.begin() + static_cast<std::ptrdiff_t>(behind)))
        return ::testing::AssertionFailure() << "storage behind the output rows differs";
    return ::testing::AssertionSuccess();
}

}  // namespace ecgtest
