// Test support: small records of either layout, so each test states only the
// fields that matter to it.
#pragma once

#include <cstdint>
#include <vector>

namespace ecgtest {

using Bytes = std::vector<std::uint8_t>;

enum class Shape { Compact, Extended, Both, Neither };

struct RecordSpec {
    Shape shape = Shape::Compact;
    Bytes text;      // the variable text field (Compact or Extended)
    Bytes extra;     // the Extended extra block
    Bytes section;   // block 3, the waveform section
    bool headerPrefix = false;  // put a 128-byte "HDR" prefix in front
};

// A record with totalLength, sectionLength and the length fields set; every other
// byte of blocks 0 to 2 holds a pattern that no test mistakes for a field.
Bytes buildRecord(const RecordSpec& spec);

// Record offset of block 3 in a record made by buildRecord.
std::size_t sectionStart(const RecordSpec& spec);

void putBe16(Bytes& bytes, std::size_t offset, std::uint16_t value);
// 128 bytes beginning with "HDR"; spaces but for a sectionLength.
Bytes hdrPrefix(std::uint16_t sectionLength);
// Overwrites bytes from `offset` on (the record must already hold them).
void putBytes(Bytes& bytes, std::size_t offset, const Bytes& value);
std::uint16_t getBe16(const Bytes& bytes, std::size_t offset);

// Low 16 bits of the byte sum over [22, totalLength).
std::uint16_t expectedChecksum(const Bytes& record);

}  // namespace ecgtest
