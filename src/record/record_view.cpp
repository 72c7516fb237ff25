/*
 * Answers where a record's blocks and waveform section begin, as offsets from the record's first
 * byte. Results are kept in the caller's RecordView behind three separate flags, so a repeated
 * question runs no test again. Block lookups and the section lookup choose their layouts
 * independently, and both get the variable part from block3Start.
 */
#include "record_view.h"

#include "byte_order.h"
#include "record_context.h"

namespace ecgplug {

std::int64_t block3Start(RecordContext* ctx, RecordLayout layout) {
    // The layout test has found the text length byte (and the extraLength word
    // behind the text of an Extended record) inside the record.
    const std::uint8_t* record = recordBytes(ctx);
    if (layout == RecordLayout::Compact) {
        return kCompactTextLengthOffset + 1 + std::int64_t{record[kCompactTextLengthOffset]};
    }
    const int textLength = record[kExtendedTextLengthOffset];
    const std::int64_t extraWord = kExtendedTextLengthOffset + 1 + textLength;
    // Text length 10 and an extra word of 4 give kExtendedTextLengthOffset + 1 + 10 + 2 + 4; the
    // word does not count its own two bytes.
    return extraWord + 2 + loadBe16(record + extraWord);
}

RecordLayout servedLayout(RecordView& view) {
    if (!view.servedKnown) {
        view.servedKnown = true;
        view.served = isExtendedLayout(view.ctx) == 1 ? RecordLayout::Extended : RecordLayout::Compact;
    }
    return view.served;
}

RecordLayout blockLayout(RecordView& view) {
    if (!view.blocksKnown) {
        view.blocksKnown = true;
        if (isCompactLayout(view.ctx) == 1) {
            view.blockLayout = RecordLayout::Compact;
        } else if (isExtendedLayout(view.ctx) == 1) {
            view.blockLayout = RecordLayout::Extended;
        }
        if (view.blockLayout != RecordLayout::Neither) {
            const bool compact = view.blockLayout == RecordLayout::Compact;
            view.blockStarts[0] = 0;
            view.blockStarts[1] = kBlock1Offset;
            view.blockStarts[2] = compact ? kCompactBlock2Offset : kExtendedBlock2Offset;
            // Only after a passed test, since block3Start reads the length fields unchecked. With
            // Neither, all four starts keep kNoBlock.
            view.blockStarts[3] = block3Start(view.ctx, view.blockLayout);
        }
    }
    return view.blockLayout;
}

std::int64_t blockStart(RecordView& view, std::uint16_t blockId) {
    // Called for its effect: it fills blockStarts on first use.
    blockLayout(view);
    return blockId <= 3 ? view.blockStarts[blockId] : kNoBlock;
}

std::uint8_t* locateBlock(RecordView& view, std::uint16_t blockId) {
    const std::int64_t start = blockStart(view, blockId);
    // Block 0 starts at offset 0, so absence is tested against kNoBlock. The record pointer is
    // fetched after the tests, which may remove a prefix.
    return start == kNoBlock ? nullptr : recordBytes(view.ctx) + start;
}

namespace {

void runBothTests(RecordView& view) {
    if (view.sectionKnown) return;
    view.sectionKnown = true;
    // Both tests run in every case; each may remove an "HDR" prefix of its own.
    view.passesCompact = isCompactLayout(view.ctx) == 1;
    // Taken before the Extended test runs, from the bytes as the Compact test left them.
    if (view.passesCompact) view.sectionStart = block3Start(view.ctx, RecordLayout::Compact);
    view.passesExtended = isExtendedLayout(view.ctx) == 1;
    if (view.passesExtended) view.sectionStart = block3Start(view.ctx, RecordLayout::Extended);
}

}  // namespace

int recordIsValid(RecordView& view) {
    runBothTests(view);
    return view.passesCompact || view.passesExtended ? 1 : 0;
}

std::int64_t sectionStart(RecordView& view) {
    runBothTests(view);
    return view.sectionStart;
}

}  // namespace ecgplug
