// Internal: what one call knows about its record, made once per call by the
// exports and handed to the catalogues, the writes, the rewrite and the decode.
//
// The layout tests are not exclusive, and each removes an "HDR" prefix before it
// tests, so which tests run, in which order, is part of every answer. This is the
// one place that runs them, in three steps, each once per call and only when
// first needed:
//
//   served   Extended test                      which catalogue serves the record
//   blocks   Compact test, Extended if it fails  where blocks 0 to 3 begin
//   section  Compact test, then Extended test    validity, and where the waveform
//                                                section begins (Extended wins)
//
// A record that passes both tests is served by the Extended catalogue, while its
// blocks begin where the Compact rule puts them; the view keeps both facts.
#pragma once

#include <cstdint>

#include "ecgplug.h"
#include "layout.h"

namespace ecgplug {

inline constexpr std::int64_t kNoBlock = -1;    // no such block: the record has no layout
inline constexpr std::int64_t kNoSection = -1;  // no waveform section: the record has no layout

// Block starts inside a record, by layout.
inline constexpr int kBlock1Offset = 78;
inline constexpr int kCompactBlock2Offset = 189;
inline constexpr int kExtendedBlock2Offset = 249;

struct RecordView {
    RecordContext* ctx;
    // served step
    bool servedKnown = false;
    RecordLayout served = RecordLayout::Compact;  // Compact also for a record of neither layout
    // blocks step
    bool blocksKnown = false;
    RecordLayout blockLayout = RecordLayout::Neither;
    std::int64_t blockStarts[4] = {kNoBlock, kNoBlock, kNoBlock, kNoBlock};  // record offsets
    // section step
    bool sectionKnown = false;
    bool passesCompact = false;
    bool passesExtended = false;
    std::int64_t sectionStart = kNoSection;  // record offset; may lie at or past the end
};

// A view of the record in `ctx` (not null); no test has run yet.
inline RecordView viewRecord(RecordContext* ctx) { return RecordView{ctx}; }

// The catalogue that serves the record: Extended when the Extended test passes.
RecordLayout servedLayout(RecordView& view);

// The layout by which blocks are located (Compact first), or Neither.
RecordLayout blockLayout(RecordView& view);

// Record offset where block 0 to 3 begins, or kNoBlock for a record of neither
// layout or a blockId above 3. Blocks 0 to 2 always lie inside the record when an
// offset is answered; block 3 may begin at or past its end, so its readers check
// every span.
std::int64_t blockStart(RecordView& view, std::uint16_t blockId);

// The same as a pointer into the record, or null.
std::uint8_t* locateBlock(RecordView& view, std::uint16_t blockId);

// Item 5000: 1 when the record passes either test, else 0.
int recordIsValid(RecordView& view);

// Record offset of the waveform section: the Extended start when the record passes
// the Extended test, else the Compact start, else kNoSection.
std::int64_t sectionStart(RecordView& view);

// Record offset where block 3 begins in a record that has passed the `layout`
// test (Compact or Extended): behind the variable text field, and in Extended
// records behind the extra block. Written once, here.
std::int64_t block3Start(RecordContext* ctx, RecordLayout layout);

}  // namespace ecgplug
