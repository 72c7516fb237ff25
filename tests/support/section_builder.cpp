/*
 * Lays out a waveform section in two passes: sectionOffsets computes where each part starts from
 * the sizes in the spec, then buildSection allocates the whole and writes each part at its offset.
 * The order is fixed: header, groups, beat table, mark table, nine streams, tail. A change to a
 * part's size must be made in both passes, or later parts overlap or leave gaps.
 */
#include "section_builder.h"

#include <stdexcept>

#include "run_code_encoder.h"

namespace ecgtest {

namespace {

// Two words for tag and span and five for the points: 7 * 2 = 14 bytes.
constexpr long kShortGroup = 14;
// The 14-byte head plus 72 bytes of lead arrays.
constexpr long kLongGroup = 86;

void putGroup(Bytes& bytes, long offset, const GroupHead& group, long size) {
    const std::size_t at = static_cast<std::size_t>(offset);
    putBe16(bytes, at, group.tag);
    putBe16(bytes, at + 2, group.span);
    for (std::size_t i = 0; i < group.points.size(); ++i) putBe16(bytes, at + 4 + 2 * i, group.points[i]);
    // Lead arrays of a long group: never read, so a pattern that no test mistakes.
    for (long i = kShortGroup; i < size; ++i) bytes.at(at + static_cast<std::size_t>(i)) = 0xC3;
}

void putTable(Bytes& bytes, long offset, const std::vector<PositionEntry>& entries, bool marker) {
    std::size_t at = static_cast<std::size_t>(offset);
    for (const PositionEntry& entry : entries) {
        putBe16(bytes, at, entry.position);
        bytes.at(at + 2) = entry.type;
        at += 3;
    }
    if (marker) putBe16(bytes, at, 0xFFFF);
}

// Must match what putTable writes: eight entries with a marker take 3 * 8 + 2 = 26 bytes. Without
// the marker the next part follows the last entry directly.
long tableBytes(const std::vector<PositionEntry>& entries, bool marker) {
    return static_cast<long>(3 * entries.size()) + (marker ? 2 : 0);
}

}  // namespace

Bytes emptyRecordStream() { return Bytes{0x00, 0x02}; }

Bytes codedStream(const Bytes& codeBytes) {
    Bytes stream{0, 0};
    putBe16(stream, 0, static_cast<std::uint16_t>(codeBytes.size() + 2));
    stream.insert(stream.end(), codeBytes.begin(), codeBytes.end());
    return stream;
}

Bytes encodedRecordStream(const std::vector<std::int32_t>& values, int runLimit) {
    Bytes stream = encodeStream(values, runLimit);
    // encodeStream returns twice streamLength bytes; the length word at the front gives the part
    // to keep.
    stream.resize(getBe16(stream, 0));  // the zeros behind it are the decode's, not the record's
    return stream;
}

SectionOffsets sectionOffsets(const SectionSpec& spec) {
    if (spec.longGroups.size() > 4) throw std::invalid_argument("more than four long groups");
    SectionOffsets offsets;
    offsets.groups.fill(-1);
    offsets.groups[0] = 86;
    const long n = static_cast<long>(spec.longGroups.size());
    // Group 0 ends at 86 + 14 = 100, where the long groups begin.
    for (long k = 1; k <= n; ++k) offsets.groups[static_cast<std::size_t>(k)] = 100 + kLongGroup * (k - 1);
    const long longEnd = 100 + kLongGroup * n;
    if (spec.groupFive) offsets.groups[5] = longEnd + 2;
    // The 4 bytes are the two end markers, one on each side of group 5. With two long groups and
    // group 5, longEnd is 272, group 5 is at 274, the second marker at 288 and the beat table at
    // 290.
    offsets.beatTable = longEnd + 4 + (spec.groupFive ? kShortGroup : 0);
    offsets.markTable = offsets.beatTable + tableBytes(spec.beats, spec.beatMarker);
    long at = offsets.markTable + tableBytes(spec.marks, spec.markMarker);
    offsets.streams[0] = at;
    at += static_cast<long>(spec.referenceStream.size());
    for (std::size_t k = 0; k < 8; ++k) {
        offsets.streams[1 + k] = at;
        at += static_cast<long>(spec.leadStreams[k].size());
    }
    offsets.end = at + static_cast<long>(spec.tail.size());
    return offsets;
}

Bytes buildSection(const SectionSpec& spec) {
    const SectionOffsets offsets = sectionOffsets(spec);
    // All parts are written in place, so the size must be final here. Bytes start as zero.
    Bytes bytes(static_cast<std::size_t>(offsets.end));
    for (std::size_t i = 0; i < 82; ++i) bytes[i] = static_cast<std::uint8_t>(0x60 + i % 17);
    putBe16(bytes, 82, spec.spanBefore);
    putBe16(bytes, 84, spec.spanAfter);
    putGroup(bytes, 86, spec.group0, kShortGroup);
    for (std::size_t k = 0; k < spec.longGroups.size(); ++k) {
        putGroup(bytes, offsets.groups[1 + k], spec.longGroups[k], kLongGroup);
    }
    const long longEnd = 100 + kLongGroup * static_cast<long>(spec.longGroups.size());
    putBe16(bytes, static_cast<std::size_t>(longEnd), spec.longGroupsEnd);
    if (spec.groupFive) putGroup(bytes, offsets.groups[5], *spec.groupFive, kShortGroup);
    // The second end marker sits just before the beat table, whether or not group 5 is present.
    putBe16(bytes, static_cast<std::size_t>(offsets.beatTable - 2), spec.shortListEnd);
    putTable(bytes, offsets.beatTable, spec.beats, spec.beatMarker);
    putTable(bytes, offsets.markTable, spec.marks, spec.markMarker);
    std::copy(spec.referenceStream.begin(), spec.referenceStream.end(), bytes.begin() + offsets.streams[0]);
    for (std::size_t k = 0; k < 8; ++k) {
        std::copy(spec.leadStreams[k].begin(), spec.leadStreams[k].end(), bytes.begin() + offsets.streams[1 + k]);
    }
    // The tail has no offset of its own, so it is placed back from the end.
    std::copy(spec.tail.begin(), spec.tail.end(),
              bytes.end() - static_cast<long>(spec.tail.size()));
    return bytes;
}

Bytes buildWaveRecord(const SectionSpec& section, Shape shape, const Bytes& text, const Bytes& extra) {
    // The header prefix is not set here and keeps its default, off.
    return buildRecord({shape, text, extra, buildSection(section)});
}

}  // namespace ecgtest
