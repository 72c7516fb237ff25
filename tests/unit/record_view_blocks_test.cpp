// Block starts per layout, straight from the record view.
#include <gtest/gtest.h>

#include "record/record_view.h"
#include "support/host_record.h"

namespace ecgtest {
namespace {

// Returns a block's distance from the start of the host's bytes, or -1 when it is not found. Each
// call makes a new view, so nothing found for one block carries over to the next.
std::ptrdiff_t blockOffset(HostRecord& host, std::uint16_t block) {
    ecgplug::RecordView view = ecgplug::viewRecord(host.ctx());
    const std::uint8_t* p = ecgplug::locateBlock(view, block);
    // Measured after the lookup, which may have removed a prefix.
    return p == nullptr ? -1 : p - host.bytes();
}

TEST(LocateBlock, StartsPerLayout) {
    struct Case { RecordSpec spec; std::ptrdiff_t starts[5]; };
    const Case cases[] = {
        {{Shape::Compact}, {0, 78, 189, 316, -1}},
        {{Shape::Compact, Bytes(255, 'x')}, {0, 78, 189, 571, -1}},
        {{Shape::Extended, Bytes(10, 't'), Bytes(5, 'e')}, {0, 78, 249, 351, -1}},
        // Both layouts: the Compact rule is tried first and wins.
        {{Shape::Both}, {0, 78, 189, 336, -1}},
        {{Shape::Neither}, {-1, -1, -1, -1, -1}},
    };
    // Block 3 follows the variable parts: 316 + 255 = 571 for Compact, 336 + 10 + 5 = 351 for
    // Extended. Block 4 is looked up to show that a number past the last block finds nothing.
    for (const Case& c : cases) {
        HostRecord host(buildRecord(c.spec));
        for (std::uint16_t block = 0; block <= 4; ++block)
            EXPECT_EQ(blockOffset(host, block), c.starts[block])
                << "shape " << static_cast<int>(c.spec.shape) << " block " << block;
    }
}

TEST(LocateBlock, FollowsTheCurrentBytesAndAPrefixRemovedOnTheWay) {
    RecordSpec spec{Shape::Compact, Bytes(3, 'x'), {}, Bytes(50, 0)};
    spec.headerPrefix = true;
    HostRecord host(buildRecord(spec));
    EXPECT_EQ(blockOffset(host, 3), 319);
    // The record has 319 + 50 = 369 bytes, 0x0171, so its first byte is 0x01; with the prefix
    // still there it would be 'H'.
    EXPECT_EQ(host.bytes()[0], 0x01);  // the plain record's totalLength now leads
}

}  // namespace
}  // namespace ecgtest
