// Item 3836: the record's waveform section into the host's WaveBlock.
//
//   section (found once)  --walk-->  beat table, mark table, 9 streams, all inside the record
//   --copy-->    BeatEntry table (+ terminator), 9 stream copies of streamLength bytes each
//   --decodeWaveStreamsToLeads-->  the 12 rhythm leads, derived and centred, in the
//                                  WaveBlock's rhythm area; 8 full-rate reference beats
//   --deriveReferenceLeads-->      reference leads III, aVR, aVL, aVF
//   --fillWaveBlockDirectory-->    directory, reference area
//
// Every scratch block goes into one registry and is released on every way out;
// the WaveBlock is written only once nothing can fail any more (the core has no
// failure once it runs).
#include "decode.h"

#include <cstring>
#include <iterator>

#include "bit_reader.h"
#include "core.h"
#include "format/samples.h"
#include "format/streams.h"
#include "decode_stages.h"
#include "platform/platform.h"
#include "record/byte_order.h"
#include "record/record_context.h"
#include "reference_beats.h"
#include "section.h"
#include "wave_block.h"

namespace ecgplug {

namespace {

using format::kStreamCount;  // reference stream first
inline constexpr int kMaxScratchBlocks = 3 + kStreamCount;
inline constexpr std::uint16_t kHalfRateRows = format::kHalfRateSamples;  // rhythm rows per lead at half rate
// The core's working cells: the rhythm goes straight into the WaveBlock, so only
// the quarter- and half-rate stages need room (60000 bytes).
inline constexpr std::size_t kWorkingStorageBytes = 2 * directDecodeCells(kHalfRateRows);

static_assert(sizeof(BeatEntry) == 4);
// The full-rate rhythm ends below the block's last byte.
static_assert(kReferenceAreaOffset + kReferenceAreaBytes + 2 * kWaveLeads * 2 * kHalfRateRows < kWaveBlockSize);

// The platform layer hands each thread the blocks of one decode before its
// first (platform::kOneDecodeBlocks, largest first): they must be what a decode
// takes at most, the working cells, the reference buffer and the up-sampling's
// copy of it, the longest stream copies and the beat table.
constexpr bool preallocatedForOneDecode() {
    std::size_t taken[kMaxScratchBlocks + 1] = {kWorkingStorageBytes, sizeof(ReferenceBuffer), kReferenceScratchBytes,
                                                kMaxReferenceStreamLength};
    std::size_t count = 4;
    for (int lead = 0; lead < kLeadStreamCount; ++lead) taken[count++] = kMaxLeadStreamLength;
    taken[count++] = sizeof(BeatEntry) * kBeatTableCapacity;
    if (count != std::size(platform::kOneDecodeBlocks)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (taken[i] != platform::kOneDecodeBlocks[i]) return false;
    }
    return true;
}
static_assert(preallocatedForOneDecode(), "platform::kOneDecodeBlocks no longer matches what a decode takes");

// Every scratch block one decode has taken, in the order taken.
struct ScratchRegistry {
    platform::ScratchBlock blocks[kMaxScratchBlocks];
    int count;  // blocks in use
};

// A zero-filled block of `size` bytes, registered; null when none is available.
std::uint8_t* takeRegistered(ScratchRegistry& registry, std::size_t size,
                             platform::ScratchFill fill = platform::ScratchFill::zeros) {
    if (registry.count == kMaxScratchBlocks) return nullptr;
    platform::ScratchBlock block = platform::takeScratch(size, fill);
    if (block.bytes == nullptr) return nullptr;
    registry.blocks[registry.count++] = block;
    return block.bytes;
}

void releaseRegistered(ScratchRegistry& registry) {
    for (int i = 0; i < registry.count; ++i) platform::releaseScratch(registry.blocks[i]);
    registry.count = 0;
}

// The driver's working record for one call.
struct DecodeWork {
    BeatEntry* beatTable;        // 257 slots
    std::int16_t* storage;       // the core's working cells, kWorkingStorageBytes
    ReferenceBuffer* reference;  // 14402 bytes
    CodedStreams streams;        // halfRateRows and the nine stream copies
    RhythmMeans means;           // what centring took from each lead (not needed here)
    StreamSpan stored[kStreamCount];          // where the streams lie in the record
    std::uint8_t* copies[kStreamCount];       // streamLength bytes each
    ScratchRegistry scratch;
};

template <typename T>
T* asBlock(std::uint8_t* bytes) {
    return static_cast<T*>(static_cast<void*>(bytes));
}

// Steps up to the stream copies: the walk from the section at `section`, each
// structure checked against the record's end, and the scratch blocks it needs.
bool walkAndTake(RecordContext* ctx, std::int64_t section, DecodeWork& work, TableScan& beats,
                 std::int64_t& beatTable) {
    work.beatTable = asBlock<BeatEntry>(takeRegistered(work.scratch, sizeof(BeatEntry) * kBeatTableCapacity));
    if (work.beatTable == nullptr) return false;

    beatTable = beatTableInSection(ctx, section);
    if (beatTable == kNoSection) return false;
    beats = scanPositionTable(ctx, beatTable, kBeatTablePositions);
    if (!beats.marked) return false;
    const std::int64_t markTable = behindTable(beatTable, beats);
    const TableScan marks = scanPositionTable(ctx, markTable, kMarkTablePositions);
    if (!marks.marked) return false;

    std::int64_t next = behindTable(markTable, marks);
    for (int s = 0; s < kStreamCount; ++s) {
        const std::uint16_t limit = s == 0 ? kMaxReferenceStreamLength : kMaxLeadStreamLength;
        const StreamSpan stream = streamAt(ctx, next, limit);
        if (stream.bytes == nullptr) return false;
        // The reader never looks at or behind streamLength: it supplies the
        // zeros a code running past the end reads itself.
        work.copies[s] = takeRegistered(work.scratch, stream.length, platform::ScratchFill::unset);
        if (work.copies[s] == nullptr) return false;
        work.stored[s] = stream;
        next += stream.length;
    }

    work.reference = asBlock<ReferenceBuffer>(takeRegistered(work.scratch, sizeof(ReferenceBuffer)));
    if (work.reference == nullptr) return false;
    work.storage = asBlock<std::int16_t>(takeRegistered(work.scratch, kWorkingStorageBytes, platform::ScratchFill::unset));
    return work.storage != nullptr;
}

// Copies the beat table and the streams, runs the core (which fills the rhythm
// area of `block`) and the reference derivation. The record is not shifted
// during a decode, so the walk's positions still hold.
bool decodeSection(RecordContext* ctx, std::int64_t section, DecodeWork& work, std::uint8_t* block) {
    TableScan beats{};
    std::int64_t beatTable = kNoSection;
    if (!walkAndTake(ctx, section, work, beats, beatTable)) return false;

    for (std::int32_t i = 0; i < beats.entries; ++i) {
        const std::uint8_t* entry = scannedEntry(ctx, beatTable, i);
        work.beatTable[i] = BeatEntry{loadBe16(entry), entry[2], 0};
    }
    work.beatTable[beats.entries] = BeatEntry{kBeatTableEnd, 0, 0};

    for (int s = 0; s < kStreamCount; ++s) {
        std::memcpy(work.copies[s], work.stored[s].bytes, work.stored[s].length);
    }
    work.streams.halfRateRows = kHalfRateRows;
    work.streams.referenceStream = work.copies[0];
    for (int lead = 0; lead < kLeadStreamCount; ++lead) work.streams.leadStreams[lead] = work.copies[1 + lead];

    // Nothing fails from here on.
    std::int16_t* leads = rhythmArea(block);
    decodeWaveStreamsToLeads(work.streams, work.beatTable, work.storage, *work.reference, leads, work.means);
    deriveReferenceLeads(*work.reference);
    fillWaveBlockDirectory(block, *work.reference, 2 * kHalfRateRows);
    return true;
}

}  // namespace

std::int32_t decodeWaveforms(RecordView& view, void* buffer, std::int32_t bufferSize) {
    const std::int64_t section = sectionStart(view);
    RecordContext* ctx = view.ctx;
    if (buffer == nullptr) return kWaveBlockSize;
    if (bufferSize < kWaveBlockSize) return 0;
    std::uint8_t* block = waveBlock(ctx);
    if (section == kNoSection || block == nullptr) return 0;

    // After a pause the code tables and the library's code are most likely in
    // memory only, where the decode's lookups and instruction fetches would
    // wait for them line by line: read them through first, in order.
    if (platform::firstDecodeInAWhile()) {
        decodeStages().warmCodeTables();
        platform::warmLibraryCode();
    }
    DecodeWork work{};
    const bool decoded = decodeSection(ctx, section, work, block);
    releaseRegistered(work.scratch);
    return decoded ? kWaveBlockSize : 0;
}

}  // namespace ecgplug
