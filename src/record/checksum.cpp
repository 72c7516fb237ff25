// The record checksum: low 16 bits of the byte sum over offsets 22 .. totalLength - 1.
#include <cstring>

#include "byte_order.h"
#include "layout.h"
#include "platform/platform.h"
#include "record_context.h"

namespace ecgplug {

int updateChecksum(RecordContext* ctx) {
    // The stored checksum and totalLength must both lie inside the record, and so
    // must every byte that the sum covers.
    const std::uint8_t* total = recordSpan(ctx, kTotalLengthOffset, 2);
    std::uint8_t* checksum = recordSpan(ctx, kChecksumOffset, 2);
    if (total == nullptr || checksum == nullptr) return 0;
    const std::int64_t totalLength = loadBe16(total);
    if (totalLength > recordLength(ctx)) return 0;

    platform::ScratchBlock scratch = platform::takeScratch(static_cast<std::size_t>(totalLength));
    if (scratch.bytes == nullptr) return 0;
    std::uint32_t sum = 0;
    if (totalLength > kSectionLengthOffset) {
        const std::size_t covered = static_cast<std::size_t>(totalLength - kSectionLengthOffset);
        std::memcpy(scratch.bytes, recordBytes(ctx) + kSectionLengthOffset, covered);
        for (std::size_t i = 0; i < covered; ++i) sum += scratch.bytes[i];
    }
    platform::releaseScratch(scratch);
    storeBe16(checksum, static_cast<std::uint16_t>(sum));
    return 1;
}

}  // namespace ecgplug
