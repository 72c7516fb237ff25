// Layout tests and the "HDR" prefix removal.
#include "layout.h"

#include <cstring>

#include "byte_order.h"
#include "platform/platform.h"
#include "record_context.h"

namespace ecgplug {

// Both layout tests call this first, so their offsets count from behind any prefix. They turn
// false into 0, the same answer as for a layout that does not match.
bool stripHeaderPrefix(RecordContext* ctx) {
    const std::int64_t length = recordLength(ctx);
    // A record shorter than its prefix cannot lose one; it is left as it is.
    if (length < kHeaderPrefixLength) return true;
    std::uint8_t* record = recordBytes(ctx);
    if (record[0] != 'H' || record[1] != 'D' || record[2] != 'R') return true;

    platform::ScratchBlock scratch = platform::takeScratch(static_cast<std::size_t>(length));
    if (scratch.bytes == nullptr) {
        platform::reportOutOfMemory();
        return false;
    }
    // Source and target overlap once length exceeds 256, which memcpy does not allow, hence the
    // copy. With length 1000, bytes 128 to 999 land at 0 to 871.
    std::memcpy(scratch.bytes, record, static_cast<std::size_t>(length));
    // The last 128 bytes keep their contents; recordLength keeps its value.
    std::memcpy(record, scratch.bytes + kHeaderPrefixLength,
                static_cast<std::size_t>(length - kHeaderPrefixLength));
    platform::releaseScratch(scratch);
    return true;
}

int isCompactLayout(RecordContext* ctx) {
    if (!stripHeaderPrefix(ctx)) return 0;
    const std::uint8_t* section = recordSpan(ctx, kSectionLengthOffset, 2);
    const std::uint8_t* textLength = recordSpan(ctx, kCompactTextLengthOffset, 1);
    if (section == nullptr || textLength == nullptr) return 0;
    const std::uint32_t sectionLength = loadBe16(section);
    // Text length 10 needs section length 304; counted from offset 22 that ends at 326, where
    // locateBlock puts block 3.
    return sectionLength == std::uint32_t{*textLength} + 294 ? 1 : 0;
}

int isExtendedLayout(RecordContext* ctx) {
    if (!stripHeaderPrefix(ctx)) return 0;
    const std::uint8_t* section = recordSpan(ctx, kSectionLengthOffset, 2);
    const std::uint8_t* textLength = recordSpan(ctx, kExtendedTextLengthOffset, 1);
    if (section == nullptr || textLength == nullptr) return 0;
    // The word's offset depends on a byte of the record, so it needs its own bounds check.
    const std::uint8_t* extraLength = recordSpan(ctx, kExtendedTextLengthOffset + 1 + *textLength, 2);
    if (extraLength == nullptr) return 0;
    const std::uint32_t sectionLength = loadBe16(section);
    // Summed in 32 bits, so a large extraLength cannot wrap into a false match.
    return sectionLength == std::uint32_t{loadBe16(extraLength)} + *textLength + 314 ? 1 : 0;
}

}  // namespace ecgplug
