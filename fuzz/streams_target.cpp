// Fuzz target: waveform sections that are always well formed, built from the
// input, so that the bytes go to the beat table and the nine coded streams and
// the decoding core sees them at once.
//
//   byte 0      bit 0 Extended, bits 1-3 long groups (modulo 5), bit 4 group 5,
//               bit 5 "HDR" prefix, bit 6 stream lengths taken as they come
//   byte 1      beat entries B, then 3 B bytes (position big-endian, type)
//   next byte   mark entries M, then 3 M bytes
//   9 times     a 16-bit little-endian code byte count C, then C code bytes;
//               the stream's streamLength is C + 2 (or, with bit 6, the count
//               itself, the code bytes still being C % 4096)
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "guarded_host.h"
#include "support/record_builder.h"
#include "wave_reads.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::size_t take(std::size_t count, ecgtest::Bytes& out) {
        const std::size_t n = std::min(count, size - at);
        out.insert(out.end(), data + at, data + at + n);
        at += n;
        return n;
    }
};

void appendBe16(ecgtest::Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void appendTable(Reader& in, ecgtest::Bytes& section) {
    const std::size_t entries = in.byte();
    in.take(3 * entries, section);
    appendBe16(section, 0xFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Reader in{data, size};
    const std::uint8_t flags = in.byte();
    const int longGroups = ((flags >> 1) & 7) % 5;
    const bool rawLengths = (flags & 0x40) != 0;

    ecgtest::Bytes section(86, 0);
    appendBe16(section, 0);  // group 0, never tested: tag 0x0000
    section.resize(100, 0x11);
    for (int k = 0; k < longGroups; ++k) {
        section.push_back(0x20);
        section.push_back(static_cast<std::uint8_t>(k));
        section.resize(section.size() + 84, 0x22);
    }
    appendBe16(section, longGroups < 4 ? 0xFFFF : 0x1234);
    if ((flags & 0x10) != 0) {
        section.push_back(0x50);
        section.resize(section.size() + 13, 0x55);
    }
    appendBe16(section, 0xFFFF);
    appendTable(in, section);
    appendTable(in, section);
    for (int stream = 0; stream < 9; ++stream) {
        const std::uint16_t count = static_cast<std::uint16_t>(in.byte() | in.byte() << 8);
        const std::size_t lengthAt = section.size();
        appendBe16(section, 0);
        const std::size_t taken = in.take(rawLengths ? count % 4096u : count, section);
        const std::uint16_t length = rawLengths ? count : static_cast<std::uint16_t>(std::min<std::size_t>(taken + 2, 0xFFFF));
        section[lengthAt] = static_cast<std::uint8_t>(length >> 8);
        section[lengthAt + 1] = static_cast<std::uint8_t>(length);
    }

    ecgtest::RecordSpec spec;
    spec.shape = (flags & 1) != 0 ? ecgtest::Shape::Extended : ecgtest::Shape::Compact;
    spec.headerPrefix = (flags & 0x20) != 0;
    spec.section = std::move(section);
    ecgfuzz::GuardedHost host(ecgtest::buildRecord(spec), true);
    ecgfuzz::decodeAndReadBack(host);
    return 0;
}
