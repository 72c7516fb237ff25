// The tool's description of the library's items: for each code a name for the
// command line and the JSON, how its value reads (and writes), and in which
// record layouts. The library's catalogues decide what an item holds; this table
// only tells the tool how to show and parse it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "record_probe.h"

namespace ecgcli {

// Bit set of layouts.
inline constexpr std::uint8_t kCompact = 1;
inline constexpr std::uint8_t kExtended = 2;
inline constexpr std::uint8_t kBoth = kCompact | kExtended;

std::uint8_t layoutBit(Layout layout);

// How a read item's bytes show.
enum class ReadForm {
    None,          // not readable
    Text,          // characters up to the first 0 byte (or the item's end)
    Byte,          // one byte, a number
    Number,        // unsigned 16-bit, host order
    SignedNumber,  // signed 16-bit, host order
    Bytes,         // raw bytes, a list of numbers
    Entries,       // a table of entries of `entrySize` bytes, a list of lists
    NumberPair,    // two unsigned 16-bit numbers and a 0 byte
    Date,          // year (16-bit), month, day, hour, minute, two 0 bytes
    Float,         // IEEE single precision, host order
    NumberList,    // unsigned 16-bit numbers, as many as the size query says
    Samples,       // signed 16-bit samples of the decoded WaveBlock
    VariableText,  // the variable text field, trimmed of spaces
};

// How a value given on the command line becomes the bytes a write item takes.
enum class WriteForm {
    None,          // not writable
    Text,          // `width` bytes: up to width - 1 characters and a 0 byte
    FixedText,     // exactly `width` bytes: up to width characters, 0-padded
    PaddedText,    // up to width - 1 characters; the library pads with spaces
    Characters,    // exactly `width` characters, no terminator
    Bytes,         // exactly `width` numbers 0 to 255
    Byte,          // one number 0 to 255, one byte
    LowByte,       // one number 0 to 255, passed as a 16-bit number
    Signed16,      // a number -32768 to 65535, 16 bits
    NumberPair,    // two numbers 0 to 999
    Code,          // 0, 1 or 2, passed as its digit character
    Date,          // an ISO date, years 1981 to 2027
    VariableText,  // up to 255 characters; the record grows to hold them
};

// Which element the index argument selects.
enum class Indexing { None, HeaderGroup, MarkEntry };

inline constexpr int kHeaderGroups = 6;

struct ItemDescription {
    std::uint16_t code;
    const char* name;         // unique per code, for the command line and the JSON
    ReadForm read;
    std::uint8_t readLayouts;
    int entrySize;            // Entries only: bytes per entry
    WriteForm write;
    std::uint8_t writeLayouts;
    int writeWidth;           // see WriteForm
    Indexing indexing;
};

// Every row. A code has two rows where the layouts read or write it differently.
std::span<const ItemDescription> itemCatalogue();

// The row that reads (writes) `code` in records of `layout`, or null.
const ItemDescription* findReadItem(std::uint16_t code, Layout layout);
const ItemDescription* findWriteItem(std::uint16_t code, Layout layout);

// A code given as its number or its name; nothing when no row knows it.
std::optional<std::uint16_t> itemCodeFromText(std::string_view text);

// The name of a code ("item" when no row knows it).
const char* itemName(std::uint16_t code);

// "3470 (name)"
std::string itemLabel(std::uint16_t code);

const char* readFormName(ReadForm form);

}  // namespace ecgcli
