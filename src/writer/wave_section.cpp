/*
 * Turns a waveform section into one contiguous block with big-endian 16-bit fields. The input is
 * checked first, then the place of each part is computed, and only then are the parts written
 * front to back. The writing pass advances its own pointer and uses the computed offsets only for
 * the total size, so a layout change must be made in both places. Coded streams are copied
 * unchanged from memory the caller must keep alive during the call.
 */
#include "wave_section.h"

#include <cstring>

#include "record/byte_order.h"
#include "run_code.h"

namespace ecgplug::writer {

namespace {

using format::kFirstLongGroupOffset;
using format::kGroupZeroOffset;
using format::kLongGroupBytes;
using format::kPositionEntryBytes;
using format::kShortGroupBytes;
using format::kSpanAfterOffset;
using format::kSpanBeforeOffset;
using format::kTableEnd;
using format::kTableMarkerBytes;

// The tag opens a group, just where a list's end marker could stand instead, so FF FF is reserved.
bool isMarkerTag(const HeaderGroupValues& group) { return group.tag[0] == 0xFF && group.tag[1] == 0xFF; }

// A stream's first two bytes hold its whole length, themselves included: one of 300 bytes must
// begin 01 2C. Null and too short are ruled out before those bytes are read.
WriterError checkStream(const StreamView& stream, std::int32_t maxLength) {
    if (stream.bytes == nullptr || stream.length < kMinStreamLength) return WriterError::BadStream;
    if (loadBe16(stream.bytes) != stream.length) return WriterError::BadStream;
    if (stream.length > maxLength) return WriterError::StreamTooLong;
    return WriterError::None;
}

WriterError checkSection(const WaveSection& section) {
    // Counts are bounded before the loops use them as array limits.
    if (section.longGroupCount < 0 || section.longGroupCount > kMaxLongGroups) return WriterError::TooManyGroups;
    for (std::int32_t k = 0; k < section.longGroupCount; ++k)
        if (isMarkerTag(section.longGroups[k].head)) return WriterError::ReservedMarker;
    if (section.hasGroup5 && isMarkerTag(section.group5)) return WriterError::ReservedMarker;
    if (section.beatCount < 0 || section.beatCount > kMaxBeats) return WriterError::TooManyEntries;
    if (section.markCount < 0 || section.markCount > kMaxMarks) return WriterError::TooManyEntries;
    for (std::int32_t i = 0; i < section.beatCount; ++i) {
        const std::uint16_t position = section.beats[i].position;
        // Positions must rise strictly, so 100 followed by 100 is refused. A position past the
        // half-rate range gives the same error.
        if (position >= kHalfRateSamples) return WriterError::BeatsOutOfOrder;
        if (i > 0 && position <= section.beats[i - 1].position) return WriterError::BeatsOutOfOrder;
    }
    // Marks may come in any order or repeat; only the end marker's value is barred.
    for (std::int32_t i = 0; i < section.markCount; ++i)
        if (section.marks[i].position == kTableEnd) return WriterError::ReservedMarker;
    if (WriterError e = checkStream(section.referenceStream, kMaxReferenceStreamLength); e != WriterError::None)
        return e;
    for (const StreamView& stream : section.leadStreams)
        if (WriterError e = checkStream(stream, kMaxLeadStreamLength); e != WriterError::None) return e;
    return WriterError::None;
}

// Fills 14 bytes: two tag bytes and six 16-bit values.
void putGroupHead(std::uint8_t* p, const HeaderGroupValues& group) {
    p[0] = group.tag[0];
    p[1] = group.tag[1];
    storeBe16(p + 2, group.span);
    storeBe16(p + 4, group.point1);
    storeBe16(p + 6, group.point2);
    storeBe16(p + 8, group.point3);
    storeBe16(p + 10, group.point4);
    storeBe16(p + 12, group.point5);
}

void putArray(std::uint8_t* p, const std::uint16_t (&values)[kLeadArrayLength]) {
    for (int i = 0; i < kLeadArrayLength; ++i) storeBe16(p + 2 * i, values[i]);
}

// Returns the place just past the end marker, so tables can be chained. An empty table is the
// marker alone.
std::uint8_t* putTable(std::uint8_t* p, const PositionValue* entries, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i, p += kPositionEntryBytes) {
        storeBe16(p, entries[i].position);
        p[2] = entries[i].type;
    }
    storeBe16(p, kTableEnd);
    return p + kTableMarkerBytes;
}

}  // namespace

SectionOffsets sectionOffsets(const WaveSection& section) {
    SectionOffsets offsets{};
    const std::int32_t longGroups = section.longGroupCount < 0 ? 0 : section.longGroupCount;
    // Both markers count even when no group precedes them.
    offsets.beatTable = kFirstLongGroupOffset + kLongGroupBytes * longGroups + kTableMarkerBytes +
                        (section.hasGroup5 ? kShortGroupBytes : 0) + kTableMarkerBytes;
    offsets.markTable = offsets.beatTable + kPositionEntryBytes * section.beatCount + kTableMarkerBytes;
    offsets.referenceStream = offsets.markTable + kPositionEntryBytes * section.markCount + kTableMarkerBytes;
    // Streams lie back to back: with a reference of 100 bytes and a first lead of 40, the leads
    // start 100 and 140 bytes after the reference.
    std::int32_t next = offsets.referenceStream + section.referenceStream.length;
    for (int k = 0; k < kStoredLeadCount; ++k) {
        offsets.leadStreams[k] = next;
        next += section.leadStreams[k].length;
    }
    offsets.end = next;
    return offsets;
}

// A null `out` asks for the size only. A buffer that is too small also gets the needed size back,
// with nothing written.
WriteResult writeWaveSection(const WaveSection& section, std::uint8_t* out, std::int32_t capacity) {
    if (WriterError e = checkSection(section); e != WriterError::None) return {e, 0};
    const SectionOffsets offsets = sectionOffsets(section);
    // The total must fit 16 bits: 65535 passes, 65536 fails, even for a size query.
    if (offsets.end > 0xFFFF) return {WriterError::RecordTooLong, offsets.end};
    if (out == nullptr) return {WriterError::None, offsets.end};
    if (capacity < offsets.end) return {WriterError::BufferTooSmall, offsets.end};

    std::memcpy(out, section.leading, kSectionLeadingBytes);
    storeBe16(out + kSpanBeforeOffset, section.spanBefore);
    storeBe16(out + kSpanAfterOffset, section.spanAfter);
    putGroupHead(out + kGroupZeroOffset, section.group0);
    std::uint8_t* p = out + kFirstLongGroupOffset;
    for (std::int32_t k = 0; k < section.longGroupCount; ++k, p += kLongGroupBytes) {
        const LongGroupValues& group = section.longGroups[k];
        putGroupHead(p, group.head);
        // The arrays start 24 bytes apart, room for twelve values each.
        putArray(p + 14, group.leadArrayA);
        putArray(p + 38, group.leadArrayB);
        putArray(p + 62, group.leadArrayC);
    }
    storeBe16(p, kTableEnd);  // written even after four groups, where the reader does not look
    p += kTableMarkerBytes;
    // Without this group the two end markers stand side by side.
    if (section.hasGroup5) {
        putGroupHead(p, section.group5);
        p += kShortGroupBytes;
    }
    storeBe16(p, kTableEnd);
    p += kTableMarkerBytes;
    p = putTable(p, section.beats, section.beatCount);
    p = putTable(p, section.marks, section.markCount);
    // checkSection has already refused null streams and lengths below the minimum.
    std::memcpy(p, section.referenceStream.bytes, static_cast<std::size_t>(section.referenceStream.length));
    p += section.referenceStream.length;
    for (const StreamView& stream : section.leadStreams) {
        std::memcpy(p, stream.bytes, static_cast<std::size_t>(stream.length));
        p += stream.length;
    }
    return {WriterError::None, offsets.end};
}

}  // namespace ecgplug::writer
