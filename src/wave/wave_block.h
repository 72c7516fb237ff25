// Internal: the host's decoded-waveform block and the three accessors that copy
// parts of it out. All numbers in the block are in host byte order.
//
//   offset 0      directory: 13 WaveDirEntry {byteLength, offset}
//                 entry 0: reference beats, entry 1 + k: rhythm of lead k
//   offset 104    reference beats, 12 leads x 600 samples, lead-major
//   offset 14504  rhythm, 12 leads x R samples, lead after lead
#pragma once

#include <cstdint>

#include "core.h"
#include "ecgplug.h"
#include "format/leads.h"
#include "format/samples.h"

namespace ecgplug {

inline constexpr std::int32_t kWaveBlockSize = ECGPLUG_WAVEBLOCK_SIZE;  // bytes the host provides
inline constexpr int kWaveLeads = ECGPLUG_WAVE_LEADS;
inline constexpr int kDirectoryEntries = ECGPLUG_WAVE_DIRECTORY_ENTRIES;
inline constexpr int kReferenceSamplesPerLead = ECGPLUG_WAVE_REFERENCE_SAMPLES;
inline constexpr std::int32_t kReferenceAreaBytes = ECGPLUG_WAVE_REFERENCE_BYTES;
inline constexpr std::int32_t kReferenceAreaOffset = ECGPLUG_WAVE_REFERENCE_OFFSET;

// What the public header promises a host is what the record holds.
static_assert(ECGPLUG_WAVE_LEADS == format::kLeadCount);
static_assert(ECGPLUG_WAVE_SAMPLE_RATE == format::kSampleRate);
static_assert(ECGPLUG_WAVE_RHYTHM_SAMPLES == format::kFullRateSamples);
static_assert(ECGPLUG_WAVE_REFERENCE_SAMPLES == format::kFullRateBeatSamples);

// One directory entry, 8 bytes.
struct WaveDirEntry {
    std::int32_t byteLength;  // bytes in the area
    std::int32_t offset;      // bytes from the start of the block
};

// Where the rhythm area begins: lead k's R samples from sample R x k on.
std::int16_t* rhythmArea(std::uint8_t* block);

// Writes the directory for R = rowCount rhythm rows (0 to 12000) and the 14400
// reference bytes behind byteCount; the rhythm area is left as it is (the
// decode writes it straight from the core).
void fillWaveBlockDirectory(std::uint8_t* block, const ReferenceBuffer& reference, std::int32_t rowCount);

// Rhythm lead 0 to 11 into `buffer`. Answers samples: the area's count after a
// copy or for a null buffer; 0 for a null waveBlock, a lead outside 0 to 11, a
// bufferSize below the area's bytes, or a directory entry whose area does not lie
// inside the block.
std::int32_t copyRhythmLead(RecordContext* ctx, void* buffer, std::int32_t bufferSize, std::int32_t lead);

// The reference beat of lead 0 to 11 (a twelfth of the reference area). Same answers.
std::int32_t copyReferenceLead(RecordContext* ctx, void* buffer, std::int32_t bufferSize, std::int16_t lead);

// The whole reference area, all twelve leads. Same answers.
std::int32_t copyReferenceBeats(RecordContext* ctx, void* buffer, std::int32_t bufferSize);

}  // namespace ecgplug
