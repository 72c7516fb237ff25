/*
 * Assembles records as byte vectors: a patterned head whose size depends on the shape, then the
 * section's bytes. buildRecord takes the head's size from sectionStart, fills in the length fields
 * for that shape, and asks expectedChecksum for the sum once the rest stands. Numbers go in high
 * byte first, and the helpers that place them throw when the field would not fit.
 */
#include "record_builder.h"

#include <algorithm>
#include <stdexcept>

namespace ecgtest {

Bytes hdrPrefix(std::uint16_t sectionLength) {
    Bytes p(128, 0x20);
    p[0] = 'H';
    p[1] = 'D';
    p[2] = 'R';
    // Offset 22 is also where a record keeps its sectionLength, so a layout test that takes the
    // prefix for the record's head reads this value.
    putBe16(p, 22, sectionLength);
    return p;
}

void putBe16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
}

void putBytes(Bytes& bytes, std::size_t offset, const Bytes& value) {
    // std::copy checks no bounds itself and would write past the vector's end.
    if (offset + value.size() > bytes.size()) throw std::out_of_range("field past the record's end");
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(offset));
}

std::uint16_t getBe16(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>((bytes.at(offset) << 8) | bytes.at(offset + 1));
}

std::size_t sectionStart(const RecordSpec& spec) {
    switch (spec.shape) {
        case Shape::Compact:
        case Shape::Neither: return 316 + spec.text.size();
        // Text starts at 334, a two-byte extra length follows it, then the extra block: 3 and 7
        // bytes put block 3 at 346.
        case Shape::Extended: return 336 + spec.text.size() + spec.extra.size();
        case Shape::Both: return 336;
    }
    return 0;
}

Bytes buildRecord(const RecordSpec& spec) {
    // The text length is stored in a single byte.
    if (spec.text.size() > 255) throw std::invalid_argument("text longer than 255 bytes");
    Bytes record;
    const std::size_t start = sectionStart(spec);
    record.resize(start);
    for (std::size_t i = 0; i < start; ++i) record[i] = static_cast<std::uint8_t>(0x40 + i % 31);
    std::uint16_t sectionLength = 0;
    switch (spec.shape) {
        case Shape::Compact:
        case Shape::Neither:
            record[315] = static_cast<std::uint8_t>(spec.text.size());
            std::copy(spec.text.begin(), spec.text.end(), record.begin() + 316);
            sectionLength = static_cast<std::uint16_t>(294 + spec.text.size());
            // sectionLength otherwise equals block 3's offset less 22; for a 3-byte text that is
            // 297, and 298 here fits neither layout.
            if (spec.shape == Shape::Neither) ++sectionLength;
            break;
        case Shape::Extended:
            record[333] = static_cast<std::uint8_t>(spec.text.size());
            std::copy(spec.text.begin(), spec.text.end(), record.begin() + 334);
            putBe16(record, 334 + spec.text.size(), static_cast<std::uint16_t>(spec.extra.size()));
            std::copy(spec.extra.begin(), spec.extra.end(), record.begin() + 336 + static_cast<long>(spec.text.size()));
            sectionLength = static_cast<std::uint16_t>(314 + spec.text.size() + spec.extra.size());
            break;
        case Shape::Both:
            // Compact reads a 20-byte text at 316; Extended an empty text at 334
            // and an empty extra block: both put block 3 at 336.
            record[315] = 20;
            record[333] = 0;
            putBe16(record, 334, 0);
            // Satisfies both rules at once: 294 + 20 for Compact, 314 + 0 + 0 for Extended.
            sectionLength = 314;
            break;
    }
    putBe16(record, 22, sectionLength);
    record.insert(record.end(), spec.section.begin(), spec.section.end());
    putBe16(record, 0, static_cast<std::uint16_t>(record.size()));
    // Has to come last: the sum reads totalLength from offset 0 and covers sectionLength at 22,
    // while its own field at 20 lies outside it.
    putBe16(record, 20, expectedChecksum(record));
    if (spec.headerPrefix) {
        Bytes prefix(128, 0x20);
        prefix[0] = 'H';
        prefix[1] = 'D';
        prefix[2] = 'R';
        // Put in front after the lengths and checksum are set, so neither counts the prefix.
        record.insert(record.begin(), prefix.begin(), prefix.end());
    }
    return record;
}

std::uint16_t expectedChecksum(const Bytes& record) {
    const std::size_t total = getBe16(record, 0);
    std::uint32_t sum = 0;
    // The second bound stops the sum at the last byte held when totalLength claims more.
    for (std::size_t i = 22; i < total && i < record.size(); ++i) sum += record[i];
    return static_cast<std::uint16_t>(sum);
}

}  // namespace ecgtest
