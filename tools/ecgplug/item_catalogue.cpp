/*
 * Holds a fixed table of the record's items and the lookups over it. A row ties a code and a name
 * to the form the item is read in, the form it is written in, and the layouts each applies to.
 * itemCodeFromText turns a typed name or number into a code, and findReadItem or findWriteItem
 * turns a code and a layout into the row to use. Every lookup scans from the top and takes the
 * first match, so the order of rows that share a code counts. The table is constant and nothing
 * here changes at run time.
 */
#include "item_catalogue.h"

#include <array>
#include <charconv>
#include <cstring>

namespace ecgcli {

namespace {

using R = ReadForm;
using W = WriteForm;
using I = Indexing;
// Layout masks for the rows. The finders test them with a bitwise and against layoutBit, so read
// and write support can be given per layout.
constexpr std::uint8_t C = kCompact;
constexpr std::uint8_t E = kExtended;
constexpr std::uint8_t B = kBoth;

// Read-only row.
constexpr ItemDescription reads(std::uint16_t code, const char* name, ReadForm form, std::uint8_t layouts,
                                Indexing indexing = I::None) {
    // Write form None and an empty write mask keep findWriteItem from ever returning such a row.
    return {code, name, form, layouts, 0, W::None, 0, 0, indexing};
}

// Row of an item that reads and writes.
constexpr ItemDescription both(std::uint16_t code, const char* name, ReadForm read, std::uint8_t readLayouts,
                               WriteForm write, std::uint8_t writeLayouts, int writeWidth = 0) {
    // The two masks are independent: 3012 is read in both layouts but written only in the Extended
    // one. A row that names no width carries 0.
    return {code, name, read, readLayouts, 0, write, writeLayouts, writeWidth, I::None};
}

// Row of a table made of equal entries; it is read-only unless a write form and its layouts are
// given. Where a width is given it is a whole number of entries: 3598 has 36 / 3 = 12 and 3600 has
// 16 / 2 = 8.
constexpr ItemDescription entries(std::uint16_t code, const char* name, std::uint8_t readLayouts, int entrySize,
                                  WriteForm write = W::None, std::uint8_t writeLayouts = 0, int writeWidth = 0) {
    return {code, name, R::Entries, readLayouts, entrySize, write, writeLayouts, writeWidth, I::None};
}

// A code gets a second row when its form depends on the layout. 3001 is written as FixedText in
// Compact and as Text in Extended, and its second row has read form None because the first already
// reads both layouts. 3004 is split the other way: one write form, but Text or Byte when read.
// Rows with the same code must keep the same name, since names are looked up without a layout. The
// codes need not be in order.
constexpr auto kCatalogue = std::to_array<ItemDescription>({
    // Block 0 and block 1.
    both(3001, "id", R::Text, B, W::FixedText, C, 12),
    both(3001, "id", R::None, 0, W::Text, E, 12),
    both(3002, "text-3002", R::Text, B, W::PaddedText, B, 21),
    both(3003, "numbers-3003", R::NumberPair, B, W::NumberPair, B),
    both(3004, "code-3004", R::Text, C, W::Code, B),
    reads(3004, "code-3004", R::Byte, E),
    both(3005, "bytes-3005", R::Bytes, B, W::Bytes, B, 2),
    both(3006, "bytes-3006", R::Bytes, B, W::Bytes, B, 3),
    both(3007, "bytes-3007", R::Bytes, B, W::Bytes, B, 3),
    both(3009, "date", R::Date, B, W::Date, B),
    both(3010, "byte-3010", R::Byte, B, W::Byte, B),
    both(3011, "byte-3011", R::Byte, B, W::Byte, B),
    both(3012, "text-3012", R::Text, B, W::Text, E, 11),
    both(3016, "text-3016", R::Text, E, W::Text, E, 21),
    both(3017, "text-3017", R::Text, E, W::Text, E, 21),
    reads(3019, "bytes-3019", R::Bytes, B),
    both(3208, "digits-3208", R::Text, B, W::Characters, B, 3),
    both(3209, "digits-3209", R::Text, B, W::Characters, B, 3),
    reads(3211, "digits-3211", R::Text, B),
    both(3280, "second-date", R::Date, B, W::Date, B),
    both(3281, "character-3281", R::Text, B, W::Characters, B, 1),
    both(3306, "byte-3306", R::Byte, B, W::Byte, B),
    reads(3307, "digit-3307", R::Text, B),
    both(3346, "number-3346", R::Number, B, W::LowByte, B),
    reads(3381, "text-3381", R::Text, B),
    both(3382, "text-3382", R::Text, B, W::Text, B, 21),
    reads(3383, "bytes-3383", R::Bytes, B),
    both(3470, "name", R::Text, B, W::Text, B, 41),
    reads(3508, "text-3508", R::Text, B),
    reads(3509, "text-3509", R::Text, B),
    reads(3837, "byte-3837", R::Byte, B),
    reads(3838, "bytes-3838", R::Bytes, B),
    reads(3839, "bytes-3839", R::Bytes, B),
    both(3840, "number-3840", R::Number, C, W::LowByte, C),
    both(3841, "number-3841", R::Number, C, W::LowByte, C),
    reads(3842, "byte-3842", R::Byte, C),
    both(3852, "second-date-3852", R::Date, B, W::Date, B),
    both(4089, "second-date-4089", R::Date, B, W::Date, B),
    both(4090, "text-4090", R::Text, B, W::Text, B, 21),

    // Block 2 and the variable text field.
    reads(3210, "bytes-3210", R::Bytes, B),
    both(3582, "number-3582", R::Number, B, W::Signed16, B),
    both(3583, "number-3583", R::Number, B, W::Signed16, B),
    both(3584, "number-3584", R::Number, B, W::Signed16, B),
    both(3585, "number-3585", R::Number, B, W::Signed16, B),
    both(3586, "number-3586", R::Number, B, W::Signed16, B),
    both(3587, "number-3587", R::Number, B, W::Signed16, B),
    both(3588, "number-3588", R::Number, B, W::Signed16, B),
    both(3589, "number-3589", R::Number, B, W::Signed16, B),
    both(3590, "number-3590", R::Number, B, W::Signed16, B),
    both(3591, "number-3591", R::Number, B, W::Signed16, B),
    reads(3596, "number-3596", R::Number, B),
    reads(3597, "lead-count", R::Number, B),
    entries(3598, "table-3598", B, 3, W::Bytes, B, 36),
    reads(3599, "stored-lead-count", R::Number, B),
    entries(3600, "table-3600", B, 2, W::Bytes, C, 16),
    both(3601, "text-length", R::Number, B, W::LowByte, B),
    both(3602, "variable-text", R::VariableText, B, W::VariableText, B),
    both(3603, "table-3603", R::Bytes, B, W::Bytes, B, 12),
    both(3604, "table-3604", R::Bytes, B, W::Bytes, C, 8),
    reads(3605, "number-3605", R::Number, C),
    entries(3607, "table-3607", B, 4),
    entries(3608, "table-3608", C, 5),
    reads(3722, "constant-3722", R::Float, B),

    // Waveform section.
    reads(3712, "group-span", R::Number, B, I::HeaderGroup),
    reads(3713, "group-p2-p1", R::SignedNumber, B, I::HeaderGroup),
    reads(3714, "group-p3-p1", R::SignedNumber, B, I::HeaderGroup),
    reads(3715, "group-p4-p3", R::SignedNumber, B, I::HeaderGroup),
    reads(3716, "group-p5-p3", R::SignedNumber, B, I::HeaderGroup),
    reads(3717, "beat-count", R::Number, B),
    reads(3718, "beat-types", R::NumberList, B),
    reads(3719, "beat-intervals", R::NumberList, B),
    reads(3721, "sample-rate", R::Number, B),
    reads(3723, "span-before", R::Number, B),
    reads(3724, "span-after", R::Number, B),
    reads(3725, "point-1", R::Number, B),
    reads(3726, "point-2", R::Number, B),
    reads(3727, "point-3", R::Number, B),
    reads(3728, "point-4", R::Number, B),
    reads(3729, "point-5", R::Number, B),
    reads(4077, "mark-count", R::Number, B),
    reads(4078, "mark-positions", R::Number, B, I::MarkEntry),
    reads(4079, "mark-types", R::Byte, B, I::MarkEntry),

    // Decoded waveforms (after item 3836), lead order of the WaveBlock.
    reads(3700, "lead-I", R::Samples, B),
    reads(3701, "lead-II", R::Samples, B),
    reads(3702, "lead-V1", R::Samples, B),
    reads(3703, "lead-V2", R::Samples, B),
    reads(3704, "lead-V3", R::Samples, B),
    reads(3705, "lead-V4", R::Samples, B),
    reads(3706, "lead-V5", R::Samples, B),
    reads(3707, "lead-V6", R::Samples, B),
    reads(3708, "lead-III", R::Samples, B),
    reads(3709, "lead-aVR", R::Samples, B),
    reads(3710, "lead-aVL", R::Samples, B),
    reads(3711, "lead-aVF", R::Samples, B),
    reads(3720, "reference-beats", R::Samples, B),
    reads(3730, "reference-I", R::Samples, B),
    reads(3731, "reference-II", R::Samples, B),
    reads(3732, "reference-V1", R::Samples, B),
    reads(3733, "reference-V2", R::Samples, B),
    reads(3734, "reference-V3", R::Samples, B),
    reads(3735, "reference-V4", R::Samples, B),
    reads(3736, "reference-V5", R::Samples, B),
    reads(3737, "reference-V6", R::Samples, B),
    reads(3738, "reference-III", R::Samples, B),
    reads(3739, "reference-aVR", R::Samples, B),
    reads(3740, "reference-aVL", R::Samples, B),
    reads(3741, "reference-aVF", R::Samples, B),
});

// Folds ASCII letters only, so the result does not depend on the locale. Both sides are folded
// because the names themselves contain capitals: "LEAD-AVR" matches "lead-aVR".
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Neither maps to 0, which no mask can match, so both finders return null for a record of unknown
// layout.
std::uint8_t layoutBit(Layout layout) {
    // Without a default case, compilers can warn when a new Layout value is not handled here.
    switch (layout) {
        case Layout::Compact: return kCompact;
        case Layout::Extended: return kExtended;
        case Layout::Neither: break;
    }
    return 0;
}

// The span covers rows, not distinct codes: a caller that walks it meets 3001 and 3004 twice.
std::span<const ItemDescription> itemCatalogue() { return kCatalogue; }

// The read form and the read mask must both fit: 3004 gives the Text row for Compact and the Byte
// row for Extended, while 3840 gives null for Extended. The pointer leads into the constant table,
// so it stays valid and must not be freed.
const ItemDescription* findReadItem(std::uint16_t code, Layout layout) {
    for (const ItemDescription& item : kCatalogue)
        if (item.code == code && item.read != R::None && (item.readLayouts & layoutBit(layout)) != 0) return &item;
    return nullptr;
}

// Null means either that the item is read-only, like 3019, or that this layout does not take the
// write, like 3600 in Extended; the caller cannot tell which. For 3001 in Extended the first row
// fails on its mask and the second is returned.
const ItemDescription* findWriteItem(std::uint16_t code, Layout layout) {
    for (const ItemDescription& item : kCatalogue)
        if (item.code == code && item.write != W::None && (item.writeLayouts & layoutBit(layout)) != 0)
            return &item;
    return nullptr;
}

// Takes a decimal code or a name, and gives nothing when no row has it. The layout plays no part,
// so a code found here may still have no row for the record at hand.
std::optional<std::uint16_t> itemCodeFromText(std::string_view text) {
    // Wider than a code on purpose of the comparison below: 68537 stays 68537 and finds nothing,
    // where 16 bits would wrap it to 3001.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The digits must use up the whole text. "3001" is a number, but "3001x", an empty text or a
    // number too large for the type is compared as a name instead, and matches none.
    const bool isNumber = error == std::errc() && end == text.data() + text.size();
    for (const ItemDescription& item : kCatalogue) {
        if (isNumber ? item.code == value : sameText(text, item.name)) return item.code;
    }
    return std::nullopt;
}

// The first row with the code decides. An unknown code gets the plain word "item" rather than
// null, so the result can always be put into a message.
const char* itemName(std::uint16_t code) {
    for (const ItemDescription& item : kCatalogue)
        if (item.code == code) return item.name;
    return "item";
}

// Gives "3470 (name)" for a known code and "9 (item)" for an unknown one.
std::string itemLabel(std::uint16_t code) { return std::to_string(code) + " (" + itemName(code) + ")"; }

// Text and VariableText share the name "text", so a form cannot be recovered from its name. The
// strings are literals and need no freeing.
const char* readFormName(ReadForm form) {
    switch (form) {
        case R::None: return "none";
        case R::Text: return "text";
        case R::Byte: return "byte";
        case R::Number: return "number";
        case R::SignedNumber: return "signed-number";
        case R::Bytes: return "bytes";
        case R::Entries: return "entries";
        case R::NumberPair: return "number-pair";
        case R::Date: return "date";
        case R::Float: return "float";
        case R::NumberList: return "numbers";
        case R::Samples: return "samples";
        case R::VariableText: return "text";
    }
    // Reached only by a value outside the enumerators listed above, as each of those returns in
    // the switch.
    return "none";
}

}  // namespace ecgcli
