// Item 3602: the variable text field always leaves here 255 bytes wide.
//
//   before:  ... | L | text (L bytes)  | rest (extra block, block 3) |            totalLength T
//   after:   ... |255| new text, spaces (255 bytes)  | rest (moved by 255 - L) |  T + 255 - L
#include "text_rewrite.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "record/byte_order.h"
#include "record/layout.h"
#include "record/record_context.h"

namespace ecgplug {

namespace {

constexpr int kFullWidth = 255;

// The caller's bytes as they are, then spaces up to the full width.
void fillField(std::uint8_t* field, const std::uint8_t* buffer, std::int32_t count) {
    if (count > 0) std::memcpy(field, buffer, static_cast<std::size_t>(count));
    std::fill(field + count, field + kFullWidth, std::uint8_t{' '});
}

// Length words grow in 16 bits and wrap around, as the record stores them.
void growBe16(std::uint8_t* word, int growth) {
    storeBe16(word, static_cast<std::uint16_t>(loadBe16(word) + growth));
}

}  // namespace

std::int32_t rewriteTextField(RecordView& view, std::int32_t, const std::uint8_t* buffer,
                              std::int32_t bufferSize) {
    RecordContext* ctx = view.ctx;
    const RecordLayout layout = blockLayout(view);
    if (layout == RecordLayout::Neither) return 0;
    const int lengthOffset = layout == RecordLayout::Compact ? kCompactTextLengthOffset : kExtendedTextLengthOffset;
    if (bufferSize < 0 || (buffer == nullptr && bufferSize > 0)) return 0;
    const std::int32_t count = std::min(bufferSize, kFullWidth);

    std::uint8_t* totalWord = recordSpan(ctx, kTotalLengthOffset, 2);
    std::uint8_t* sectionWord = recordSpan(ctx, kSectionLengthOffset, 2);
    const std::uint8_t* lengthByte = recordSpan(ctx, lengthOffset, 1);
    if (totalWord == nullptr || sectionWord == nullptr || lengthByte == nullptr) return 0;
    const std::int64_t fieldStart = lengthOffset + 1;
    const int oldLength = *lengthByte;
    const std::int64_t oldEnd = fieldStart + oldLength;
    const std::int64_t totalLength = loadBe16(totalWord);
    // Everything up to totalLength moves or is rewritten, so all of it must be
    // record bytes and the old field must lie inside it.
    if (totalLength < oldEnd || totalLength > recordLength(ctx)) return 0;

    if (oldLength == kFullWidth) {
        std::uint8_t* field = recordSpan(ctx, fieldStart, kFullWidth);
        if (field == nullptr) return 0;
        fillField(field, buffer, count);
        updateChecksum(ctx);
        return 0;
    }

    const int growth = kFullWidth - oldLength;
    const std::int64_t restLength = totalLength - oldEnd;  // bytes behind the old field
    const std::int32_t oldRecordLength = recordLengthField(ctx);
    if (oldRecordLength > std::numeric_limits<std::int32_t>::max() - growth) return 0;

    platform::ScratchBlock scratch =
        platform::takeScratch(static_cast<std::size_t>(totalLength - fieldStart + kFullWidth));
    if (scratch.bytes == nullptr) return 0;
    const std::uint8_t* rest = recordSpan(ctx, oldEnd, restLength);
    if (rest == nullptr) {
        platform::releaseScratch(scratch);
        return 0;
    }
    std::memcpy(scratch.bytes, rest, static_cast<std::size_t>(restLength));

    // The record now reaches into the room the host keeps behind it; the grown
    // span is checked against the grown length.
    setRecordLengthField(ctx, oldRecordLength + growth);
    std::uint8_t* grown = recordSpan(ctx, lengthOffset, 1 + kFullWidth + restLength);
    if (grown == nullptr) {
        setRecordLengthField(ctx, oldRecordLength);
        platform::releaseScratch(scratch);
        return 0;
    }
    grown[0] = kFullWidth;
    fillField(grown + 1, buffer, count);
    std::memcpy(grown + 1 + kFullWidth, scratch.bytes, static_cast<std::size_t>(restLength));
    platform::releaseScratch(scratch);

    growBe16(sectionWord, growth);
    growBe16(totalWord, growth);
    // A checksum that cannot be recomputed for want of memory stays stale.
    updateChecksum(ctx);
    return 0;
}

}  // namespace ecgplug
