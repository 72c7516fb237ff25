#include "wave_block.h"

#include <cstring>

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

// Eight 16-bit cells, so that eight rows of output cells turn into eight runs of
// lead samples with a few shuffles instead of one 2-byte store per sample.
using EightCells = std::int16_t __attribute__((vector_size(16)));

// out[c] = cell c of in[0] .. in[7]: interleave 16-bit, then 32-bit, then 64-bit
// halves. Vectors stay in arrays: passing them by value would change the ABI of
// 32-bit builds without SSE.
[[gnu::always_inline]] inline void transposeEight(const EightCells (&in)[8], EightCells (&out)[8]) {
    // __builtin_shufflevector: the form that both g++ (12 on) and clang know.
    EightCells pairs[8], quads[8];
    for (int i = 0; i < 8; i += 2) {
        pairs[i] = __builtin_shufflevector(in[i], in[i + 1], 0, 8, 1, 9, 2, 10, 3, 11);       // rows i, i+1: cells 0-3
        pairs[i + 1] = __builtin_shufflevector(in[i], in[i + 1], 4, 12, 5, 13, 6, 14, 7, 15);  // rows i, i+1: cells 4-7
    }
    for (int half = 0; half < 2; ++half) {
        const int p = 4 * half;  // pairs of rows 0-3, then of rows 4-7
        quads[p] = __builtin_shufflevector(pairs[p], pairs[p + 2], 0, 1, 8, 9, 2, 3, 10, 11);          // cells 0, 1
        quads[p + 1] = __builtin_shufflevector(pairs[p], pairs[p + 2], 4, 5, 12, 13, 6, 7, 14, 15);     // cells 2, 3
        quads[p + 2] = __builtin_shufflevector(pairs[p + 1], pairs[p + 3], 0, 1, 8, 9, 2, 3, 10, 11);  // cells 4, 5
        quads[p + 3] = __builtin_shufflevector(pairs[p + 1], pairs[p + 3], 4, 5, 12, 13, 6, 7, 14, 15); // cells 6, 7
    }
    for (int q = 0; q < 4; ++q) {
        out[2 * q] = __builtin_shufflevector(quads[q], quads[q + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        out[2 * q + 1] = __builtin_shufflevector(quads[q], quads[q + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Cells 4 to 15 of `rows` output rows into the twelve lead areas.
void spreadRows(std::uint8_t* const (&leadAreas)[kWaveLeads], const std::int16_t* rows, std::int32_t rowCount) {
    constexpr int kLastLeadsCell = kFirstRhythmCell + 4;  // cells 8-15: leads 4-11
    std::int32_t r = 0;
    for (; r + 8 <= rowCount; r += 8) {
        EightCells first[8], last[8], firstLeads[8], lastLeads[8];
        for (int j = 0; j < 8; ++j) {
            const std::int16_t* row = rows + static_cast<std::size_t>(r + j) * kOutputRowCells;
            std::memcpy(&first[j], row + kFirstRhythmCell, sizeof(EightCells));
            std::memcpy(&last[j], row + kLastLeadsCell, sizeof(EightCells));
        }
        transposeEight(first, firstLeads);
        transposeEight(last, lastLeads);
        const std::size_t at = 2 * static_cast<std::size_t>(r);
        for (int k = 0; k < 8; ++k) std::memcpy(leadAreas[k] + at, &firstLeads[k], sizeof(EightCells));
        for (int k = 8; k < kWaveLeads; ++k) std::memcpy(leadAreas[k] + at, &lastLeads[k - 4], sizeof(EightCells));
    }
    for (; r < rowCount; ++r) {
        const std::int16_t* row = rows + static_cast<std::size_t>(r) * kOutputRowCells;
        const std::size_t at = 2 * static_cast<std::size_t>(r);
        for (int k = 0; k < kWaveLeads; ++k) std::memcpy(leadAreas[k] + at, row + kFirstRhythmCell + k, 2);
    }
}

}  // namespace

void fillWaveBlock(std::uint8_t* block, const ReferenceBuffer& reference, const RowMatrix& rhythm) {
    const WaveDirEntry referenceEntry{kReferenceAreaBytes, kReferenceAreaOffset};
    storeDirectoryEntry(block, 0, referenceEntry);
    std::memcpy(block + referenceEntry.offset, reference.samples, kReferenceAreaBytes);

    const std::int32_t rows = rhythm.rowCount;
    const std::int32_t leadBytes = 2 * rows;
    std::uint8_t* leadAreas[kWaveLeads];
    for (int k = 0; k < kWaveLeads; ++k) {
        const WaveDirEntry entry{leadBytes, referenceEntry.offset + referenceEntry.byteLength + leadBytes * k};
        storeDirectoryEntry(block, 1 + k, entry);
        leadAreas[k] = block + entry.offset;
    }
    spreadRows(leadAreas, rhythm.rows, rows);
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
