/*
 * Lays out the directory and reference beats of the host's waveform block, and copies single leads
 * or the whole reference area back out. The accessors locate their data through the directory
 * stored in the block, not through the constants it was filled from, so each request passes the
 * bounds check in copyArea before a sample is read.
 */
#include "wave_block.h"

#include <cstring>

#include "record/record_context.h"

namespace ecgplug {

namespace {

// Copying the bytes avoids any demand on the alignment of the host's block.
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
    // The 64-bit sum cannot wrap for offsets and lengths that come from 32-bit fields. An area may
    // end exactly at the block's end.
    return offset >= 0 && byteLength >= 0 && offset + byteLength <= kWaveBlockSize;
}

// Answers `samples` for a size query, copies `byteLength` bytes otherwise.
std::int32_t copyArea(const std::uint8_t* block, std::int64_t offset, std::int32_t byteLength,
                      std::int32_t samples, void* buffer, std::int32_t bufferSize) {
    // Checked before the null buffer, so a size query on a bad directory entry answers 0 as well.
    if (!areaInBlock(offset, byteLength)) return 0;
    if (buffer == nullptr) return samples;
    if (bufferSize < byteLength) return 0;
    std::memcpy(buffer, block + offset, static_cast<std::size_t>(byteLength));
    return samples;
}

}  // namespace

// Must agree with the first lead offset that fillWaveBlockDirectory records, since the samples are
// written through this pointer and found again through the directory.
std::int16_t* rhythmArea(std::uint8_t* block) {
    return reinterpret_cast<std::int16_t*>(block + kReferenceAreaOffset + kReferenceAreaBytes);
}

// The caller keeps rowCount in range, as nothing is checked here. At 12000 rows the last lead ends
// at 14504 + 12 x 24000 = 302504, just inside the block.
void fillWaveBlockDirectory(std::uint8_t* block, const ReferenceBuffer& reference, std::int32_t rowCount) {
    const WaveDirEntry referenceEntry{kReferenceAreaBytes, kReferenceAreaOffset};
    storeDirectoryEntry(block, 0, referenceEntry);
    std::memcpy(block + referenceEntry.offset, reference.samples, kReferenceAreaBytes);

    const std::int32_t leadBytes = 2 * rowCount;
    const std::int32_t firstLead = referenceEntry.offset + referenceEntry.byteLength;
    for (int k = 0; k < kWaveLeads; ++k) storeDirectoryEntry(block, 1 + k, {leadBytes, firstLead + leadBytes * k});
}

std::int32_t copyRhythmLead(RecordContext* ctx, void* buffer, std::int32_t bufferSize, std::int32_t lead) {
    const std::uint8_t* block = waveBlock(ctx);
    if (block == nullptr || lead < 0 || lead >= kWaveLeads) return 0;
    // The lead must be in range by now: lead 12 would take entry 13, which is rhythm data and not
    // a directory entry.
    const WaveDirEntry entry = directoryEntry(block, 1 + lead);
    return copyArea(block, entry.offset, entry.byteLength, entry.byteLength / 2, buffer, bufferSize);
}

std::int32_t copyReferenceLead(RecordContext* ctx, void* buffer, std::int32_t bufferSize, std::int16_t lead) {
    const std::uint8_t* block = waveBlock(ctx);
    if (block == nullptr || lead < 0 || lead >= kWaveLeads) return 0;
    const WaveDirEntry entry = directoryEntry(block, 0);
    // For the 14400 bytes written by the fill this is 1200 bytes, or 600 samples, a lead. The
    // offset below is formed in 64 bits because the entry may hold any value.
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
