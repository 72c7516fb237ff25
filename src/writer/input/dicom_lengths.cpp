/*
 * Walks the element structure of a DICOM file in memory and compares each length it meets with the
 * bytes left in whatever encloses it. dicomLengthsFit first has readMetaGroup step over the file
 * meta group and pick up the transfer syntax UID, which decides the byte order and header form for
 * the rest. Walk then descends by mutual recursion: elements reads a dataset or an item's content
 * and calls items for a sequence, which calls elements for each item. Values are skipped, not
 * interpreted, and the first misfit stops the walk with its reason in error.
 */
#include "dicom_lengths.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace ecgplug::writer {

namespace {

constexpr std::size_t kMetaStart = 132;  // after the preamble and "DICM"
// All bits set: the value has no stated size and runs to a delimiter tag instead.
constexpr std::uint32_t kUndefinedLength = 0xFFFFFFFF;
constexpr int kDeepestNesting = 16;      // sequences in sequences; an ECG needs three

// Explicit VRs whose length takes four bytes after two reserved ones.
bool hasLongLength(const char* vr) {
    // A VR is two bytes with no terminator, so it is compared character by character and not as a
    // string.
    static constexpr const char* kLongForms[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* form : kLongForms)
        if (vr[0] == form[0] && vr[1] == form[1]) return true;
    return false;
}

// Explicit VRs whose length takes two bytes. Any other pair is damage: readers
// differ on how long its length is.
bool hasShortLength(const char* vr) {
    static constexpr const char* kShortForms[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO",
                                                  "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    for (const char* form : kShortForms)
        if (vr[0] == form[0] && vr[1] == form[1]) return true;
    return false;
}

// How element headers are to be read. It is passed by value, so a nested part can switch to
// another syntax without touching its parent's.
struct Syntax {
    bool explicitVr = true;
    bool bigEndian = false;
};

class Walk {
public:
    // Borrows both the bytes and the error string, which must outlive the walk.
    Walk(const unsigned char* bytes, std::string& error) : bytes_(bytes), error_(error) {}

    // Elements from `at` to `end`; in an item of undefined length up to and past
    // its delimiter, whose end goes to `at`.
    bool elements(std::size_t& at, std::size_t end, Syntax syntax, int depth, bool untilDelimiter) {
        // The nesting comes from the file, so without a limit a crafted chain of sequences could
        // exhaust the stack. The dataset is depth 0; content at depth 16 is still read, at 17
        // refused.
        if (depth > kDeepestNesting) return fail("sequences nested too deeply");
        while (at < end) {
            // Eight bytes are the shortest header in either VR form, and the reads below rely on
            // them being there.
            if (end - at < 8) return fail("truncated element header");
            const unsigned group = u16(at, syntax), element = u16(at + 2, syntax);
            if (group == 0xFFFE) {
                const bool delimiter = element == 0xE00D;
                // An item delimiter is legal only where an item of undefined length is open; any
                // other tag of this group here means that the structure has slipped.
                if (!delimiter || !untilDelimiter) return fail(tag("unexpected item tag", group, element));
                at += 8;
                return true;
            }
            std::size_t header = 8;
            std::uint32_t length = 0;
            bool sequence = false;
            if (syntax.explicitVr && group != 0xFFFE) {
                const char vr[2] = {static_cast<char>(bytes_[at + 4]), static_cast<char>(bytes_[at + 5])};
                if (hasLongLength(vr)) {
                    if (end - at < 12) return fail("truncated element header");
                    length = u32(at + 8, syntax);
                    header = 12;
                } else if (hasShortLength(vr)) {
                    length = u16(at + 6, syntax);
                } else {
                    return fail(tag("an unknown value representation in", group, element));
                }
                // Only the explicit form names its sequences; the implicit one is judged by its
                // content further down.
                sequence = vr[0] == 'S' && vr[1] == 'Q';
                // An undefined length of UN holds a sequence in implicit little endian.
                if (length == kUndefinedLength && vr[0] == 'U' && vr[1] == 'N') {
                    at += header;
                    // The value's syntax changes for this sequence alone; the loop goes on in the
                    // outer one, with at moved past the delimiter.
                    if (!items(at, end, {false, false}, depth + 1, true)) return false;
                    continue;
                }
            } else {
                length = u32(at + 4, syntax);
            }
            const std::size_t start = at + header;
            // Must come before the bounds check, which would take 0xFFFFFFFF for a size of 4 GB
            // and refuse it.
            if (length == kUndefinedLength) {
                at = start;
                if (!items(at, end, syntax, depth + 1, true)) return false;
                continue;
            }
            // Written as a subtraction, since adding a huge length to start could wrap where
            // size_t has 32 bits.
            if (length > end - start) return fail(tag("element", group, element) + " runs past the end of what holds it");
            // Implicit VR does not say SQ: a value that opens with an item is taken for one.
            if (!sequence && !syntax.explicitVr && length >= 8 && u16(start, syntax) == 0xFFFE && u16(start + 2, syntax) == 0xE000)
                sequence = true;
            if (sequence) {
                // Walked with a copy of the position: the stated length, not the walk inside,
                // decides where the next element starts.
                std::size_t inside = start;
                if (!items(inside, start + length, syntax, depth + 1, false)) return false;
            }
            at = start + length;
        }
        // Reaching end is right for a stated length, but an item of undefined length must have
        // returned at its delimiter above.
        if (untilDelimiter) return fail("an item without its delimiter");
        return true;
    }

private:
    // Items of a sequence from `at` to `end`, or up to its delimiter.
    bool items(std::size_t& at, std::size_t end, Syntax syntax, int depth, bool untilDelimiter) {
        while (at < end) {
            if (end - at < 8) return fail("truncated item header");
            const unsigned group = u16(at, syntax), element = u16(at + 2, syntax);
            const std::uint32_t length = u32(at + 4, syntax);
            at += 8;
            // The sequence delimiter counts only when the sequence has no stated length; in one
            // that has, it is refused as not an item.
            if (group == 0xFFFE && element == 0xE0DD && untilDelimiter) return true;
            if (group != 0xFFFE || element != 0xE000) return fail(tag("not an item", group, element));
            if (length == kUndefinedLength) {
                // The item's end is unknown, so the enclosing end is the bound and elements moves
                // at past the delimiter.
                if (!elements(at, end, syntax, depth, true)) return false;
                continue;
            }
            if (length > end - at) return fail("an item runs past the end of its sequence");
            std::size_t inside = at;
            // The item's own end becomes the bound, so no element in it can reach into the next
            // item.
            if (!elements(inside, at + length, syntax, depth, false)) return false;
            at += length;
        }
        if (untilDelimiter) return fail("a sequence without its delimiter");
        return true;
    }

    unsigned u16(std::size_t at, Syntax syntax) const {
        // Does no bounds check; callers make sure that the bytes exist.
        const unsigned a = bytes_[at], b = bytes_[at + 1];
        return syntax.bigEndian ? a << 8 | b : b << 8 | a;
    }

    std::uint32_t u32(std::size_t at, Syntax syntax) const {
        // The bytes 01 02 03 04 give 0x0201 and 0x0403, joined to 0x04030201, in little endian,
        // and 0x01020304 in big endian.
        const std::uint32_t low = u16(at, syntax), high = u16(at + 2, syntax);
        return syntax.bigEndian ? low << 16 | high : high << 16 | low;
    }

    static std::string tag(const char* what, unsigned group, unsigned element) {
        char text[96];
        std::snprintf(text, sizeof text, "%s (%04X,%04X)", what, group, element);
        return text;
    }

    // Returns false so that callers can record the reason and leave in one statement.
    bool fail(const std::string& why) {
        error_ = "damaged or truncated DICOM: " + why;
        return false;
    }

    const unsigned char* bytes_;
    std::string& error_;
};

// The file meta group (always explicit VR little endian): its transfer syntax
// UID, and in `at` where the dataset begins. False when a length runs past the end.
bool readMetaGroup(const unsigned char* bytes, std::size_t size, std::size_t& at, std::string& uid) {
    const auto u16 = [bytes](std::size_t i) { return static_cast<std::size_t>(bytes[i] | bytes[i + 1] << 8); };
    // The group's end is found by its tags: the first element outside group 0002 starts the
    // dataset.
    while (at + 8 <= size && u16(at) == 0x0002) {
        const char vr[2] = {static_cast<char>(bytes[at + 4]), static_cast<char>(bytes[at + 5])};
        const bool longForm = hasLongLength(vr);
        const std::size_t header = longForm ? 12 : 8;
        if (at + header > size) return false;
        const std::size_t length = longForm ? (u16(at + 8) | u16(at + 10) << 16) : u16(at + 6);
        if (length > size - at - header) return false;
        if (u16(at + 2) == 0x0010) {
            // UIDs are padded to an even length, so the padding goes before the UID is compared
            // with the known ones.
            uid.assign(reinterpret_cast<const char*>(bytes + at + header), length);
            while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
        }
        at += header + length;
    }
    return true;
}

}  // namespace

bool dicomLengthsFit(const unsigned char* bytes, std::size_t size, std::string& error) {
    if (size < kMetaStart) {
        error = "not a DICOM file";
        return false;
    }
    std::size_t at = kMetaStart;
    std::string uid;
    // Eight bytes must remain after the meta group, room for at least one element header of the
    // dataset.
    if (!readMetaGroup(bytes, size, at, uid) || at + 8 > size) {
        error = "damaged or truncated DICOM: the file ends in or right after its file meta group";
        return false;
    }
    // Nothing was consumed, so the bytes at 132 do not open with group 0002 and no transfer syntax
    // is known.
    if (at == kMetaStart) {
        error = "damaged or truncated DICOM: no file meta group after the preamble";
        return false;
    }
    Syntax syntax;
    if (uid == "1.2.840.10008.1.2") syntax = {false, false};
    else if (uid == "1.2.840.10008.1.2.1") syntax = {true, false};
    else if (uid == "1.2.840.10008.1.2.2") syntax = {true, true};
    else {
        error = "transfer syntax " + (uid.empty() ? std::string("(none in the file meta)") : uid) +
                " is not one that carries waveforms (uncompressed little or big endian)";
        return false;
    }
    Walk walk(bytes, error);
    // The dataset has no delimiter: it must end exactly where the file does, and a few stray bytes
    // at the end count as a truncated header.
    return walk.elements(at, size, syntax, 0, false);
}

}  // namespace ecgplug::writer
