#include "wave_block.h"

#include <cstring>

#include "platform/lanes.h"
#include "record/record_context.h"

namespace ecgplug {

namespace {

WaveDirEntry directoryEntry(const std::uint8_t* block, int entry) {
    WaveDirEntry value;
    std::memcpy(&value, block + sizeof(WaveDirEntry) * static_cast<std::size_t>(entry), sizeof value);
    return value;
}

void storeDirectoryEntry(std::uint8_t* block, int entry, WaveDirEntry value) {
    std::memcpy(block + sizeof(WaveDirEntry) * static_cast<std::size_t>(entry), &value, sizeof value);
}

// The directory comes from the host's block, which may hold anything: an area
// is only read when it lies wholly inside the block's 302505 bytes.
bool areaInBlock(std::int64_t offset, std::int64_t byteLength) {
    return offset >= 0 && byteLength >= 0 && offset + byteLength <= kWaveBlockSize;
}

// Answers `samples` for a size query, copies `byteLength` bytes otherwise.
std::int32_t copyArea(const std::uint8_t* block, std::int64_t offset, std::int32_t byteLength,
                      std::int32_t samples, void* buffer, std::int32_t bufferSize) {
    if (!areaInBlock(offset, byteLength)) return 0;
    if (buffer == nullptr) return samples;
    if (bufferSize < byteLength) return 0;
    std::memcpy(buffer, block + offset, static_cast<std::size_t>(byteLength));
    return samples;
}

// Cells 4 to 15 of `rowCount` output rows into the twelve lead areas (lead k at
// leads + rowCount x k), eight rows at a time turned about into eight runs of
// lead samples: cells 4-11 give leads 0-7, cells 8-15 leads 4-11 (4-7 twice).
void spreadRows(std::int16_t* leads, const std::int16_t* rows, std::int32_t rowCount) {
    constexpr int kLastEightCells = kOutputRowCells - 8;
    std::int32_t r = 0;
    for (; r + 8 <= rowCount; r += 8) {
        const std::int16_t* eightRows = rows + static_cast<std::ptrdiff_t>(r) * kOutputRowCells;
        platform::transposeEight(eightRows + kFirstRhythmCell, kOutputRowCells, leads + r, rowCount);
        platform::transposeEight(eightRows + kLastEightCells, kOutputRowCells,
                                 leads + static_cast<std::ptrdiff_t>(rowCount) * (kLastEightCells - kFirstRhythmCell) + r,
                                 rowCount);
    }
    for (; r < rowCount; ++r) {
        const std::int16_t* row = rows + static_cast<std::ptrdiff_t>(r) * kOutputRowCells;
        for (int k = 0; k < kWaveLeads; ++k) leads[static_cast<std::ptrdiff_t>(rowCount) * k + r] = row[kFirstRhythmCell + k];
    }
}

}  // namespace

std::int16_t* rhythmArea(std::uint8_t* block) {
    return reinterpret_cast<std::int16_t*>(block + kReferenceAreaOffset + kReferenceAreaBytes);
}

void fillWaveBlockDirectory(std::uint8_t* block, const ReferenceBuffer& reference, std::int32_t rowCount) {
    const WaveDirEntry referenceEntry{kReferenceAreaBytes, kReferenceAreaOffset};
    storeDirectoryEntry(block, 0, referenceEntry);
    std::memcpy(block + referenceEntry.offset, reference.samples, kReferenceAreaBytes);

    const std::int32_t leadBytes = 2 * rowCount;
    const std::int32_t firstLead = referenceEntry.offset + referenceEntry.byteLength;
    for (int k = 0; k < kWaveLeads; ++k) storeDirectoryEntry(block, 1 + k, {leadBytes, firstLead + leadBytes * k});
}

void fillWaveBlock(std::uint8_t* block, const ReferenceBuffer& reference, const RowMatrix& rhythm) {
    fillWaveBlockDirectory(block, reference, rhythm.rowCount);
    // The lead areas follow each other without gaps, so they are one run of samples.
    spreadRows(rhythmArea(block), rhythm.rows, rhythm.rowCount);
}

std::int32_t copyRhythmLead(RecordContext* ctx, void* buffer, std::int32_t bufferSize, std::int32_t lead) {
    const std::uint8_t* block = waveBlock(ctx);
    if (block == nullptr || lead < 0 || lead >= kWaveLeads) return 0;
    const WaveDirEntry entry = directoryEntry(block, 1 + lead);
    return copyArea(block, entry.offset, entry.byteLength, entry.byteLength / 2, buffer, bufferSize);
}

std::int32_t copyReferenceLead(RecordContext* ctx, void* buffer, std::int32_t bufferSize, std::int16_t lead) {
    const std::uint8_t* block = waveBlock(ctx);
    if (block == nullptr || lead < 0 || lead >= kWaveLeads) return 0;
    const WaveDirEntry entry = directoryEntry(block, 0);
    const std::int32_t leadBytes = entry.byteLength / kWaveLeads;
    return copyArea(block, std::int64_t{entry.offset} + std::int64_t{leadBytes} * lead, leadBytes,
                    entry.byteLength / (2 * kWaveLeads), buffer, bufferSize);
}

std::int32_t copyReferenceBeats(RecordContext* ctx, void* buffer, std::int32_t bufferSize) {
    const std::uint8_t* block = waveBlock(ctx);
    if (block == nullptr) return 0;
    const WaveDirEntry entry = directoryEntry(block, 0);
    return copyArea(block, entry.offset, entry.byteLength, entry.byteLength / 2, buffer, bufferSize);
}

}  // namespace ecgplug
