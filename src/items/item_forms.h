// Internal: the vocabulary of the item table (items/item_table.h): how an item is
// read and written, what a caller sees of it, and the names the JSON and
// docs/items.md give each form.
#pragma once

#include <array>
#include <cstdint>

#include "items/constant_value.h"
#include "items/field_place.h"

namespace ecgplug::items {


// The layouts a catalogue serves; a record of neither layout is served by the
// Compact catalogue, whose items find no block for it.
enum class Layout : std::uint8_t { Compact, Extended };
inline constexpr std::array<Layout, 2> kLayouts = {Layout::Compact, Layout::Extended};

// How the library reads an item (each is one read form of items/read).
enum class ReadOp : std::uint8_t {
    None,            // the catalogue does not know the code
    Raw,             // `width` bytes unchanged
    RawPadded,       // `width` bytes, then 0 bytes up to `size`
    ByteAsU16,       // a byte as host-order 16-bit number
    BigEndianU16,    // a big-endian number in host order
    TextSizeU16,     // the length byte plus one
    EntryBytes,      // some bytes of every entry of a block-2 table
    Constant,        // `constant`, whenever the record has block `place.block`
    Date,            // a date group (option: YearWindow)
    TwoNumbers,      // two decimal fields (`place`, `second`)
    CodeCharacter,   // the code byte as a character (option: CodeForm)
    FourDigits,      // a low-byte-first number as four digits
    RawCut,          // `width` bytes cut to bufferSize, size answered first
    Text,            // text of allowance `width`
    WholeText,       // text that needs its whole allowance
    TextSizedFirst,  // text whose size is answered before the block is located
    NoText,          // a single 0 byte, answer 0
    TrimmedText,     // the variable text field, trimmed
    Special,         // the item's own function (ItemRow::special)
};

// How the library stores an item (each is one write form of items/write).
enum class WriteOp : std::uint8_t {
    None,
    Raw,         // `width` bytes unchanged
    LowByte,     // the low byte of a host-order 16-bit number
    Be16,        // a host-order 16-bit number big-endian
    Text,        // text of `width` bytes
    PaddedText,  // the 21-byte text padded with spaces
    TwoNumbers,  // two numbers as three decimal characters each (`place`, `second`)
    Code,        // the character 1 or 2 as a number
    Date,        // the 8-byte date form into a date group
    TableBytes,  // some bytes of every entry of a block-2 table
    IdTwice,     // item 3001 of Compact records: raw at offsets 3 and 24
    IdText,      // item 3001 of Extended records: text 12, size answered first
    Special,     // the item's own function (ItemRow::special)
};

// Items with a function of their own.
enum class Special : std::uint8_t {
    None,
    Validity,        // 5000, either export, before any catalogue
    Decode,          // 3836, either export, before any catalogue
    Checksum,        // write 5001
    TextRewrite,     // write 3602
    HeaderGroup,     // 3712 to 3716, 3725 to 3729
    BeatTable,       // 3717 to 3719
    MarkTable,       // 4077 to 4079
    DecodedWaveform, // 3700 to 3711, 3720, 3730 to 3741: copied out of the WaveBlock
};

// How a read item's bytes show to a reader of the table (the tool, the bindings).
enum class Shown : std::uint8_t {
    None,
    Text,          // characters up to the first 0 byte (or the item's end)
    Byte,          // one byte, a number
    Number,        // unsigned 16-bit, host order
    SignedNumber,  // signed 16-bit, host order
    Bytes,         // raw bytes
    Entries,       // a table of entries of `entrySize` bytes
    NumberPair,    // two unsigned 16-bit numbers and a 0 byte
    Date,          // year (16-bit), four bytes, two 0 bytes
    Float,         // IEEE single precision, host order
    NumberList,    // unsigned 16-bit numbers, as many as the size query says
    Samples,       // signed 16-bit samples of the decoded WaveBlock
    VariableText,  // the variable text field, trimmed of spaces
};

// What a caller hands a write item.
enum class Given : std::uint8_t {
    None,          // nothing (5001) or not writable
    Text,          // `width` bytes: up to width - 1 characters and a 0 byte
    FixedText,     // exactly `width` bytes: up to width characters, 0-padded
    PaddedText,    // up to width - 1 characters; the library pads with spaces
    Characters,    // exactly `width` characters, no terminator
    Bytes,         // exactly `width` bytes
    Byte,          // one byte
    LowByte,       // a 16-bit number whose low byte is stored
    Signed16,      // a 16-bit number
    NumberPair,    // two 16-bit numbers (each stored as three decimal characters)
    Code,          // the digit character of 0, 1 or 2
    Date,          // the 8-byte date form
    VariableText,  // up to 255 bytes; the record grows to hold them
};

// What the index argument selects.
enum class Indexing : std::uint8_t { None, HeaderGroup, MarkEntry };

enum class Unit : std::uint8_t { None, Samples, Microvolts, Hertz };

inline constexpr int kSizeDepends = -1;  // the size answer depends on the record

struct ReadWay {
    ReadOp op = ReadOp::None;
    Shown shown = Shown::None;
    FieldPlace place{0, 0};   // the field (TwoNumbers: the first one)
    FieldPlace second{0, 0};  // TwoNumbers: the second field
    int width = 0;            // record bytes (Raw, RawPadded, RawCut) or text allowance
    int size = 0;             // RawPadded: bytes delivered
    EntryTable table{};       // EntryBytes
    ConstantValue constant{};
    int option = 0;           // YearWindow, CodeForm, or item 3719's scan limit
    int entrySize = 0;        // Entries: bytes per entry as shown
    int sizeAnswer = 0;       // answer to a null buffer, or kSizeDepends
};

struct WriteWay {
    WriteOp op = WriteOp::None;
    Given given = Given::None;
    FieldPlace place{0, 0};
    FieldPlace second{0, 0};  // TwoNumbers: the second field
    int width = 0;            // record bytes stored (Raw) or text field size
    EntryTable table{};       // TableBytes
    int bufferBytes = 0;      // bytes a caller hands over for `given`
};

struct ItemRow {
    std::uint16_t code = 0;
    const char* name = "";  // unique, for the command line and the JSON
    Special special = Special::None;
    Indexing indexing = Indexing::None;
    Unit unit = Unit::None;
    std::array<ReadWay, 2> read{};    // by Layout
    std::array<WriteWay, 2> write{};  // by Layout
};

// Values of ReadWay::option.
enum class YearWindow : int {
    First,   // 1900 + Y when Y > 80, else 2000 + Y
    Second,  // as First, and an all-zero group reads as 1900
};
enum class CodeForm : int {
    Digit,   // 1 gives '1', 2 gives '2', anything else a space
    Stored,  // the stored byte unchanged
};

// Positions looked at by the beat-table items before they stop counting.
inline constexpr int kBeatScanLimit = 2000;
inline constexpr int kCompactBeatDistanceLimit = 512;  // item 3719 of Compact records

// Names and form names as the JSON and docs/items.md spell them.
constexpr const char* shownName(Shown shown) {
    switch (shown) {
        case Shown::None: return "none";
        case Shown::Text: return "text";
        case Shown::Byte: return "byte";
        case Shown::Number: return "number";
        case Shown::SignedNumber: return "signed-number";
        case Shown::Bytes: return "bytes";
        case Shown::Entries: return "entries";
        case Shown::NumberPair: return "number-pair";
        case Shown::Date: return "date";
        case Shown::Float: return "float";
        case Shown::NumberList: return "number-list";
        case Shown::Samples: return "samples";
        case Shown::VariableText: return "variable-text";
    }
    return "none";
}

constexpr const char* givenName(Given given) {
    switch (given) {
        case Given::None: return "none";
        case Given::Text: return "text";
        case Given::FixedText: return "fixed-text";
        case Given::PaddedText: return "padded-text";
        case Given::Characters: return "characters";
        case Given::Bytes: return "bytes";
        case Given::Byte: return "byte";
        case Given::LowByte: return "low-byte";
        case Given::Signed16: return "signed16";
        case Given::NumberPair: return "number-pair";
        case Given::Code: return "code";
        case Given::Date: return "date";
        case Given::VariableText: return "variable-text";
    }
    return "none";
}

constexpr const char* specialName(Special special) {
    switch (special) {
        case Special::None: return nullptr;
        case Special::Validity: return "validity";
        case Special::Decode: return "decode";
        case Special::Checksum: return "checksum";
        case Special::TextRewrite: return "text-rewrite";
        case Special::HeaderGroup: return "header-group";
        case Special::BeatTable: return "beat-table";
        case Special::MarkTable: return "mark-table";
        case Special::DecodedWaveform: return "decoded-waveform";
    }
    return nullptr;
}

constexpr const char* indexingName(Indexing indexing) {
    switch (indexing) {
        case Indexing::None: return nullptr;
        case Indexing::HeaderGroup: return "header-group";
        case Indexing::MarkEntry: return "mark-entry";
    }
    return nullptr;
}

constexpr const char* unitName(Unit unit) {
    switch (unit) {
        case Unit::None: return nullptr;
        case Unit::Samples: return "samples";
        case Unit::Microvolts: return "uV";
        case Unit::Hertz: return "Hz";
    }
    return nullptr;
}

constexpr const char* layoutName(Layout layout) { return layout == Layout::Compact ? "compact" : "extended"; }

}  // namespace ecgplug::items
