// Test support: a whole waveform section (block 3) assembled from its parts, and
// the section offsets of each part, so tests state only what matters to them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "record_builder.h"

namespace ecgtest {

// The head of a header group; long groups add 72 bytes of lead arrays behind it.
struct GroupHead {
    std::uint16_t tag = 0x0101;  // first word; 0xFFFF at a long group or group 5 ends the list
    std::uint16_t span = 0;
    std::array<std::uint16_t, 5> points{};  // point1 .. point5
};

struct PositionEntry {
    std::uint16_t position;
    std::uint8_t type;
};

// Streams as a record stores them (streamLength bytes, no padding behind).
// streamLength 2: no code bytes, every value 0.
Bytes emptyRecordStream();
// streamLength (code bytes + 2), then the code bytes.
Bytes codedStream(const Bytes& codeBytes);
// `values` in the run code with run limit 4 (lead streams) or 7 (reference stream).
Bytes encodedRecordStream(const std::vector<std::int32_t>& values, int runLimit);

struct SectionSpec {
    std::uint16_t spanBefore = 0;  // section offset 82
    std::uint16_t spanAfter = 0;   // section offset 84
    GroupHead group0;
    std::vector<GroupHead> longGroups;  // 0 to 4
    std::optional<GroupHead> groupFive;
    std::uint16_t longGroupsEnd = 0xFFFF;  // marker behind the long groups
    std::uint16_t shortListEnd = 0xFFFF;   // marker behind group 5 (or behind the long marker)
    std::vector<PositionEntry> beats;
    bool beatMarker = true;  // false: no 0xFFFF behind the beats
    std::vector<PositionEntry> marks;
    bool markMarker = true;
    Bytes referenceStream = emptyRecordStream();
    std::array<Bytes, 8> leadStreams = {emptyRecordStream(), emptyRecordStream(), emptyRecordStream(), emptyRecordStream(),
                                        emptyRecordStream(), emptyRecordStream(), emptyRecordStream(), emptyRecordStream()};
    Bytes tail;  // behind lead stream 7
};

// Section offsets of the parts of a section made by buildSection.
struct SectionOffsets {
    std::array<long, 6> groups{};  // -1 for an absent group
    long beatTable = 0;
    long markTable = 0;
    std::array<long, 9> streams{};  // reference stream, then lead streams 0 to 7
    long end = 0;                   // bytes in the section
};

SectionOffsets sectionOffsets(const SectionSpec& spec);
Bytes buildSection(const SectionSpec& spec);

// A record of the given shape whose block 3 is the section.
Bytes buildWaveRecord(const SectionSpec& section, Shape shape = Shape::Compact, const Bytes& text = {},
                      const Bytes& extra = {});

}  // namespace ecgtest
