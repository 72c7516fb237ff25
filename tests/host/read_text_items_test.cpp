// Read items that cut their copy to the buffer: the fixed-width texts, the four
// digits of 3211, the ten bytes of 3383 and the trimmed variable text 3602. Each
// row is an item, a record, a buffer size, the answer and the bytes written.
#include <gtest/gtest.h>

#include "read_items.h"

namespace ecgtest {
namespace {

using namespace std::string_view_literals;

// The fixed-width texts, at their record offsets per layout.
Bytes textRecord(Shape shape) {
    const bool extended = shape == Shape::Extended;
    Bytes record = buildRecord({shape, bytesOf("var"), extended ? Bytes{1, 2} : Bytes{}});
    putBytes(record, 3, bytesOf("ABCDEFGHIJKL"));  // 3001: all 12 bytes used, no 0 byte
    putBytes(record, extended ? 154 : 147, bytesOf("SMITH\0"sv));                  // 3002
    putBytes(record, extended ? 228 : 168, bytesOf("ABCDEFGHIJKLMNOPQRST\0"sv));   // 3382
    if (extended) {
        putBytes(record, 78, bytesOf("0123456789012345678901234567890123456789\0"sv));  // 3470
        putBytes(record, 175, bytesOf("0123456789\0"sv));                              // 3012
        putBytes(record, 186, bytesOf("DR WHO\0"sv));                                  // 3016
        putBytes(record, 207, bytesOf("abcdefghijklmnopqrstu"));  // 3017: 21 bytes, no 0 byte
    } else {
        putBytes(record, 78, {0});  // 3470: empty
    }
    return record;
}

struct Row {
    std::uint32_t item;
    Shape shape;
    std::int32_t bufferSize;
    std::int32_t answer;
    std::string_view written;
};

TEST(ReadText, AnswersTheAllowanceAndCutsToTheBuffer) {
    const std::string_view twentyChars = "ABCDEFGHIJKLMNOPQRST\0"sv;
    const Row rows[] = {
        // 3001: allowance 13 (Compact) or 12 (Extended), its size given first.
        {3001, Shape::Compact, kQuery, 13, ""},
        {3001, Shape::Compact, 13, 13, "ABCDEFGHIJKL\0"sv},
        {3001, Shape::Compact, 100, 13, "ABCDEFGHIJKL\0"sv},
        {3001, Shape::Compact, 5, 5, "ABCD\0"sv},
        {3001, Shape::Compact, 1, 1, "\0"sv},
        {3001, Shape::Compact, 0, 0, ""},
        {3001, Shape::Compact, -1, 0, ""},
        {3001, Shape::Extended, kQuery, 12, ""},
        {3001, Shape::Extended, 100, 12, "ABCDEFGHIJK\0"sv},
        {3001, Shape::Neither, kQuery, 13, ""},
        {3001, Shape::Neither, 100, 0, ""},
        // 3002 needs its whole 21 bytes; 3382 cuts instead.
        {3002, Shape::Compact, kQuery, 21, ""},
        {3002, Shape::Compact, 21, 21, "SMITH\0"sv},
        {3002, Shape::Compact, 100, 21, "SMITH\0"sv},
        {3002, Shape::Compact, 20, 0, ""},
        {3002, Shape::Extended, 21, 21, "SMITH\0"sv},
        {3002, Shape::Extended, 20, 0, ""},
        {3002, Shape::Extended, -1, 0, ""},
        {3002, Shape::Neither, kQuery, 0, ""},
        {3382, Shape::Compact, kQuery, 21, ""},
        {3382, Shape::Compact, 20, 20, "ABCDEFGHIJKLMNOPQRS\0"sv},
        {3382, Shape::Compact, 21, 21, twentyChars},
        {3382, Shape::Extended, 20, 20, "ABCDEFGHIJKLMNOPQRS\0"sv},
        {3382, Shape::Extended, 100, 21, twentyChars},
        {4090, Shape::Compact, 100, 21, twentyChars},
        {4090, Shape::Extended, 20, 20, "ABCDEFGHIJKLMNOPQRS\0"sv},
        {3382, Shape::Neither, kQuery, 0, ""},
        {3382, Shape::Neither, 100, 0, ""},
        // The answer counts the allowance, not the text.
        {3470, Shape::Compact, 100, 41, "\0"sv},
        {3470, Shape::Compact, kQuery, 41, ""},
        {3470, Shape::Extended, 41, 41, "0123456789012345678901234567890123456789\0"sv},
        {3470, Shape::Extended, 100, 41, "0123456789012345678901234567890123456789\0"sv},
        {3470, Shape::Extended, 11, 11, "0123456789\0"sv},
        {3470, Shape::Neither, 100, 0, ""},
        // 3012: a text field in Extended records; in Compact ones, no field at all.
        {3012, Shape::Extended, kQuery, 11, ""},
        {3012, Shape::Extended, 100, 11, "0123456789\0"sv},
        {3012, Shape::Extended, 4, 4, "012\0"sv},
        {3012, Shape::Compact, kQuery, 0, ""},
        {3012, Shape::Compact, 100, 0, "\0"sv},
        {3012, Shape::Compact, 1, 0, "\0"sv},
        {3012, Shape::Compact, 0, 0, ""},
        {3012, Shape::Compact, -1, 0, ""},
        {3012, Shape::Neither, kQuery, 0, ""},
        {3012, Shape::Neither, 100, 0, "\0"sv},  // locates nothing, so it still writes
        // Extended only; a 21-byte field without a 0 byte gives 20 characters.
        {3016, Shape::Extended, kQuery, 21, ""},
        {3016, Shape::Extended, 100, 21, "DR WHO\0"sv},
        {3017, Shape::Extended, 100, 21, "abcdefghijklmnopqrst\0"sv},
        {3017, Shape::Extended, 0, 0, ""},
        {3016, Shape::Compact, kQuery, 0, ""},
        {3016, Shape::Compact, 100, 0, ""},
        {3017, Shape::Compact, 100, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(nameOf(row.shape));
        expectRead(textRecord(row.shape), row.item, row.bufferSize, row.answer, bytesOf(row.written));
    }
}

TEST(ReadFourDigits, FourCharactersWithoutTerminatorCutToTheBuffer) {
    struct DigitsRow {
        Shape shape;
        std::uint16_t stored;  // stored low byte first
        std::int32_t bufferSize;
        std::int32_t answer;
        std::string_view written;
    };
    const DigitsRow rows[] = {
        {Shape::Compact, 7, 4, 4, "0007"},
        {Shape::Compact, 7, 100, 4, "0007"},
        {Shape::Compact, 7, 2, 2, "00"},
        {Shape::Compact, 7, 0, 0, ""},
        {Shape::Compact, 7, -3, 0, ""},
        {Shape::Compact, 258, 100, 4, "0258"},  // bytes 2, 1: low byte first
        {Shape::Compact, 12345, 100, 4, "1234"},
        {Shape::Extended, 65535, 100, 4, "6553"},
        {Shape::Extended, 0, 4, 4, "0000"},
        {Shape::Extended, 9999, 3, 3, "999"},
        {Shape::Extended, 7, kQuery, 4, ""},
        {Shape::Neither, 7, kQuery, 4, ""},  // the size comes before the block lookup
        {Shape::Neither, 7, 100, 0, ""},
    };
    for (const DigitsRow& row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.shape)) + " stored " + std::to_string(row.stored));
        Bytes record = textRecord(row.shape);
        putBytes(record, 48, lowFirst(row.stored));
        expectRead(record, 3211, row.bufferSize, row.answer, bytesOf(row.written));
    }
}

TEST(ReadRawCut, TenBytesCutToTheBuffer) {
    const Bytes stored = {0, 1, 0xFF, 3, 4, 5, 6, 7, 8, 0x80};
    const Row rows[] = {
        {3383, Shape::Compact, 10, 10, {}},
        {3383, Shape::Compact, 100, 10, {}},
        {3383, Shape::Extended, 3, 3, {}},
        {3383, Shape::Extended, 1, 1, {}},
        {3383, Shape::Extended, 0, 0, {}},
        {3383, Shape::Extended, -1, 0, {}},
        {3383, Shape::Extended, kQuery, 10, {}},
        {3383, Shape::Neither, kQuery, 10, {}},
        {3383, Shape::Neither, 100, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.shape)) + " " + std::to_string(row.bufferSize));
        Bytes record = textRecord(row.shape);
        putBytes(record, 50, stored);
        const bool copies = row.bufferSize != kQuery && row.shape != Shape::Neither;
        const Bytes written(stored.begin(), stored.begin() + (copies ? std::max(row.answer, 0) : 0));
        expectRead(record, row.item, row.bufferSize, row.answer, written);
    }
}

TEST(ReadTrimmedText, TrimsSpacesAndAnswersTheBytesTaken) {
    struct TextRow {
        Shape shape;
        std::string_view text;  // the variable text field
        std::int32_t bufferSize;
        std::int32_t answer;
        std::string_view written;  // the whole buffer as the trimming leaves it
    };
    const TextRow rows[] = {
        {Shape::Compact, "", kQuery, 0, ""},
        {Shape::Compact, "", 1, 1, "\0"sv},
        {Shape::Compact, "", 0, 0, ""},
        {Shape::Compact, "ABC", kQuery, 3, ""},  // no room for the terminator...
        {Shape::Compact, "ABC", 3, 3, "AB\0"sv},  // ...so that size loses a character
        {Shape::Compact, "ABC", 4, 4, "ABC\0"sv},
        {Shape::Compact, "ABC", 100, 4, "ABC\0"sv},
        {Shape::Compact, "ABC", 1, 1, "\0"sv},
        {Shape::Compact, "ABC", -1, 0, ""},
        // The text is terminated behind its last non-space, then moved over its
        // leading spaces with its terminator; bytes behind are left as they were.
        {Shape::Compact, "  AB  ", 100, 7, "AB\0B\0 "sv},
        {Shape::Extended, "  AB  ", 100, 7, "AB\0B\0 "sv},
        {Shape::Extended, "  AB  ", 4, 4, "A\0A\0"sv},  // "  A": cut, then trimmed
        {Shape::Compact, "   ", 100, 4, "\0  "sv},
        {Shape::Extended, "   ", kQuery, 3, ""},
        {Shape::Compact, "X  ", 100, 4, "X\0 "sv},
        {Shape::Compact, "  X", 100, 4, "X\0X\0"sv},
        {Shape::Compact, "\tA \t", 100, 5, "\tA \t\0"sv},  // only the space counts
        {Shape::Extended, "ABC", 3, 3, "AB\0"sv},
        {Shape::Neither, "ABC", kQuery, 0, ""},
        {Shape::Neither, "ABC", 100, 0, ""},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(std::string(nameOf(row.shape)) + " \"" + std::string(row.text) + "\"");
        const Bytes record = buildRecord({row.shape, bytesOf(row.text)});
        expectRead(record, 3602, row.bufferSize, row.answer, bytesOf(row.written));
    }
}

TEST(ReadTrimmedText, SizeItem3601HoldsTheTextAndItsTerminator) {
    for (Shape shape : kLayouts) {
        for (std::size_t length : {0u, 3u, 255u}) {
            SCOPED_TRACE(std::string(nameOf(shape)) + " length " + std::to_string(length));
            const Bytes record = buildRecord({shape, Bytes(length, 'x')});
            const auto size = static_cast<std::uint16_t>(length + 1);
            expectFixedItem(record, 3601, lowFirst(size), 2);
            expectRead(record, 3602, size, size, Bytes(length, 'x') + Bytes{0});
        }
    }
    expectNothing(buildRecord({Shape::Neither, bytesOf("ABC")}), 3601);
}

}  // namespace
}  // namespace ecgtest
