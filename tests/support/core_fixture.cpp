/*
 * Runs one input through the library's decode or the plain core and compares the two results. A
 * CoreRun owns the coded bytes, and the stream pointers and row matrix handed to either decode
 * point into its vectors. The library's centred leads are put back into 16-cell rows, the form in
 * which the plain core leaves its result, so that sameResult can go cell by cell. The reference
 * buffer is zeroed on construction and not between decodes, so a fresh CoreRun keeps one run's
 * samples out of the next.
 */
#include "support/core_fixture.h"

#include <algorithm>
#include <cstring>

#include "support/plain_core.h"
#include "wave/decode_stages.h"
#include "wave/reference_beats.h"

namespace ecgtest {

// Kind takes bits 0 to 2 and phase the bits from 3 up: kind 5 with phase 2 gives 5 | 16 = 21. A
// kind above 7 would spill into the phase.
ecgplug::BeatEntry beat(std::uint16_t position, int kind, int phase) {
    return {position, static_cast<std::uint8_t>(kind | (phase << 3)), 0};
}

CoreRun::CoreRun(CoreInput in, std::uint16_t capacity)
    : input(std::move(in)),
      rows(static_cast<std::size_t>(capacity) * 16, 0),
      reference(std::make_unique<ecgplug::ReferenceBuffer>()) {
    std::memset(reference.get(), 0, sizeof(ecgplug::ReferenceBuffer));
    beatTable = input.beats;
    beatTable.push_back({ecgplug::kBeatTableEnd, 0, 0});
    streams.halfRateRows = input.halfRateRows;
    // Taken from the stored input, not the moved-from parameter. Replacing or growing a stream's
    // vector later would leave these pointers stale.
    streams.referenceStream = input.referenceStream.data();
    for (int i = 0; i < 8; ++i) streams.leadStreams[i] = input.leadStreams[static_cast<std::size_t>(i)].data();
    rhythm = {rows.data(), capacity, capacity};
}

std::vector<ecgplug::platform::LanesPath> lanesPaths() {
    using ecgplug::platform::LanesPath;
    std::vector<LanesPath> all = {LanesPath::base};
    if (ecgplug::platform::cpuHasAvx2()) all.push_back(LanesPath::avx2);
    if (ecgplug::platform::cpuHasAvx512()) all.push_back(LanesPath::avx512);
    return all;
}

const char* nameOf(ecgplug::platform::LanesPath path) {
    using ecgplug::platform::LanesPath;
    return path == LanesPath::avx512 ? "AVX-512" : (path == LanesPath::avx2 ? "AVX2" : "8-lane");
}

namespace {

// Not zero, so that a cell read before it is written can upset the result instead of passing for a
// flat signal.
constexpr std::int16_t kCoreOldData = 0x5A5B;

}  // namespace

std::int32_t CoreRun::decode() {
    storage.assign(ecgplug::directDecodeCells(input.halfRateRows), kCoreOldData);
    leads.assign(12 * 2 * std::size_t{input.halfRateRows}, kCoreOldData);
    return putBack(ecgplug::decodeWaveStreamsToLeads(streams, beatTable.data(), storage.data(), *reference,
                                                     leads.data(), means));
}

std::int32_t CoreRun::decode(ecgplug::platform::LanesPath path) {
    storage.assign(ecgplug::directDecodeCells(input.halfRateRows), kCoreOldData);
    leads.assign(12 * 2 * std::size_t{input.halfRateRows}, kCoreOldData);
    return putBack(ecgplug::decodeWithStages(ecgplug::decodeStagesFor(path), streams, beatTable.data(),
                                             storage.data(), *reference, leads.data(), means));
}

std::int32_t CoreRun::putBack(std::int32_t result) {
    const std::int32_t rowCount = 2 * input.halfRateRows;
    // rows holds 16 x capacity cells, so the default 2500 half-rate rows need a capacity of at
    // least 5000. Too little marks the test failed and leaves the rows untouched.
    if (rhythm.capacity < rowCount) {
        ADD_FAILURE() << "no room for " << rowCount << " output rows";
        return -1;
    }
    for (std::int32_t r = 0; r < rowCount; ++r) {
        std::int16_t* row = rows.data() + 16 * static_cast<std::ptrdiff_t>(r);
        std::fill(row, row + 16, std::int16_t{0});
        // Lead k fills one unbroken area of rowCount cells: with 5000 rows, lead 2 at row 10 is
        // leads[10010].
        for (int k = 0; k < 8; ++k)
            row[4 + k] = static_cast<std::int16_t>(leads[static_cast<std::size_t>(rowCount * k + r)] + means.lead[k]);
    }
    rhythm.rowCount = static_cast<std::uint16_t>(rowCount);
    return result;
}

ecgplug::StreamDecoder stageDecoder(CoreRun& run) {
    const std::int32_t rowCount = run.input.halfRateRows;
    // Sized before the pointers below are taken, since growing may move the cells. Unlike decode,
    // this keeps what the cells already hold.
    run.storage.resize(ecgplug::directDecodeCells(run.input.halfRateRows));
    return ecgplug::StreamDecoder{&run.streams,
                                  run.beatTable.data(),
                                  run.storage.data(),
                                  rowCount,
                                  run.reference.get(),
                                  run.storage.data() + (ecgplug::kLaneCells / 2) * rowCount,
                                  run.reference->samples + ecgplug::kStoredLeads * ecgplug::kHalfRateBeatSamples};
}

void decodeReferenceStreamAlone(ecgplug::StreamDecoder& decoder) {
    ecgplug::ReferenceValues values;
    ecgplug::startReferenceValues(values, decoder);
    ecgplug::finishReferenceStream(values, decoder);
}

// These rows come out with their means still in, which is why putBack adds the means to the
// library's leads.
std::int32_t CoreRun::decodePlain() { return plain::decodeWaveStreams(streams, beatTable.data(), rhythm, *reference); }

::testing::AssertionResult sameResult(const CoreRun& a, const CoreRun& b) {
    // Compared first, because the row loop below uses a's count for both runs.
    if (a.rhythm.rowCount != b.rhythm.rowCount)
        return ::testing::AssertionFailure() << "rowCount " << a.rhythm.rowCount << " vs " << b.rhythm.rowCount;
    if (a.reference->byteCount != b.reference->byteCount)
        return ::testing::AssertionFailure() << "byteCount " << a.reference->byteCount << " vs "
                                             << b.reference->byteCount;
    for (int s = 0; s < 7200; ++s)
        if (a.reference->samples[s] != b.reference->samples[s])
            return ::testing::AssertionFailure() << "reference sample " << s << ": " << a.reference->samples[s]
                                                 << " vs " << b.reference->samples[s];
    // Cell 0 is passed over: the plain core leaves remains of its 13-cell working rows there (cell
    // 16 of the storage is cell 3 of working row 1), while putBack writes 0.
    for (std::int32_t r = 0; r < a.rhythm.rowCount; ++r)
        for (int c = 1; c < 16; ++c)
            if (a.cell(r, c) != b.cell(r, c))
                return ::testing::AssertionFailure() << "row " << r << " cell " << c << ": " << a.cell(r, c)
                                                     << " vs " << b.cell(r, c);
    const std::size_t behind = 16 * static_cast<std::size_t>(a.rhythm.rowCount);
    if (a.rows.size() != b.rows.size() ||
        !std::equal(a.rows.begin() + static_cast<std::ptrdiff_t>(behind), a.rows.end(),
                    b.rows.begin() + static_cast<std::ptrdiff_t>(behind)))
        return ::testing::AssertionFailure() << "storage behind the output rows differs";
    return ::testing::AssertionSuccess();
}

}  // namespace ecgtest
