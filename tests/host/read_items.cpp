/*
 * Turns one library read into a strict comparison of the answer and of every byte in the buffer.
 * The fixed-size and nothing checks are series of expectRead calls, and each of those goes through
 * readItem, which sets up its own host and buffer, so no call sees what an earlier one left.
 */
#include "read_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/host_record.h"
#include "support/library.h"

namespace ecgtest {

const char* nameOf(Shape shape) {
    switch (shape) {
        case Shape::Compact: return "Compact";
        case Shape::Extended: return "Extended";
        case Shape::Both: return "Both";
        case Shape::Neither: return "Neither";
    }
    return "?";
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// 258 gives {2, 1}: the first cast keeps only the low eight bits.
Bytes lowFirst(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes operator+(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

ReadOutcome readItem(const Bytes& record, std::uint32_t item, std::int32_t bufferSize) {
    const bool query = bufferSize == kQuery;
    // A size query still announces 64 bytes, so only the null pointer marks it as one.
    const std::int32_t size = query ? 64 : bufferSize;
    // Clamping at 0 keeps a negative size from becoming a huge unsigned length; -1 leaves just the
    // 16 guard bytes.
    Bytes buffer(static_cast<std::size_t>(std::max(size, 0) + kGuard), kFill);
    HostRecord host(record);
    const std::int32_t answer =
        releaseLibrary().getData(host.ctx(), item, 0, query ? nullptr : buffer.data(), size);
    EXPECT_EQ(host.record(), record) << "item " << item << " changed the record";
    EXPECT_TRUE(host.hostBytesIntact()) << "item " << item;
    return {answer, buffer};
}

void expectRead(const Bytes& record, std::uint32_t item, std::int32_t bufferSize, std::int32_t answer,
                const Bytes& written) {
    const std::string where = "item " + std::to_string(item) + " bufferSize " +
                              (bufferSize == kQuery ? std::string("null") : std::to_string(bufferSize));
    const ReadOutcome outcome = readItem(record, item, bufferSize);
    EXPECT_EQ(outcome.answer, answer) << where;
    // Must stop here on failure: the resize below would cut a longer `written` down and hide the
    // excess.
    ASSERT_LE(written.size(), outcome.buffer.size()) << where;
    Bytes expected = written;
    expected.resize(outcome.buffer.size(), kFill);
    EXPECT_EQ(outcome.buffer, expected) << where;
}

void expectFixedItem(const Bytes& record, std::uint32_t item, const Bytes& written, std::int32_t size) {
    expectRead(record, item, kQuery, size, {});
    for (std::int32_t small : {size - 1, 0, -1}) expectRead(record, item, small, 0, {});
    for (std::int32_t roomy : {size, size + 8}) expectRead(record, item, roomy, size, written);
}

void expectNothing(const Bytes& record, std::uint32_t item) {
    expectRead(record, item, kQuery, 0, {});
    expectRead(record, item, 100, 0, {});
}

}  // namespace ecgtest
