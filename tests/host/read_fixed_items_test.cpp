// Read items of a fixed size through efGetData, one table per value form: raw
// bytes, 16-bit numbers, dates, decimal fields, entry tables and constants. Each
// row stores its field into a record of each layout and of neither layout, and
// every way of asking for the item is checked against the bytes expected.
#include <gtest/gtest.h>

#include "read_items.h"

namespace ecgtest {
namespace {

// A record whose blocks carry the builder's pattern, with `stored` at `offset`.
Bytes recordWith(Shape shape, int offset, const Bytes& stored) {
    Bytes record = buildRecord({shape, bytesOf("var"), shape == Shape::Extended ? Bytes{1, 2} : Bytes{}});
    if (offset >= 0) putBytes(record, static_cast<std::size_t>(offset), stored);
    return record;
}

struct FieldRow {
    std::uint32_t item;
    Place place;
    Bytes stored;    // put at the field's record offset
    Bytes expected;  // what the item delivers; its size is the item's size
};

// Every row in both layouts; a layout without the field lists no such item, or
// delivers zeros where the row says so. Records of neither layout answer 0.
void expectRows(const std::vector<FieldRow>& rows) {
    for (const FieldRow& row : rows) {
        for (Shape shape : kShapes) {
            SCOPED_TRACE(std::string(nameOf(shape)) + " item " + std::to_string(row.item));
            const int offset = row.place.in(shape);
            const Bytes record = recordWith(shape, offset, row.stored);
            const auto size = static_cast<std::int32_t>(row.expected.size());
            if (shape == Shape::Neither || offset == kAbsent) {
                expectNothing(record, row.item);
            } else if (offset == kZeros) {
                expectFixedItem(record, row.item, Bytes(row.expected.size(), 0), size);
            } else {
                expectFixedItem(record, row.item, row.expected, size);
            }
        }
    }
}

TEST(ReadRaw, CopiesExactlyTheFieldBytes) {
    // A 0 byte and high bytes among them: raw bytes are neither texts nor numbers.
    Bytes table12(48), table8(40);
    for (std::size_t i = 0; i < table12.size(); ++i) table12[i] = static_cast<std::uint8_t>(0xF0 - i);
    for (std::size_t i = 0; i < table8.size(); ++i) table8[i] = static_cast<std::uint8_t>(i + 1);
    expectRows({
        {3005, {130, 127}, {0x00, 0xFE}, {0x00, 0xFE, 0, 0}},
        {3006, {135, 132}, {1, 2, 3}, {1, 2, 3}},
        {3007, {132, 129}, {4, 0, 6}, {4, 0, 6}},
        {3010, {144, 141}, {0x99}, {0x99}},
        {3011, {145, 142}, {0x00}, {0x00}},
        {3019, {120, 120}, {0xAB, 0xCD}, {0xAB, 0xCD}},
        {3838, {120, 120}, {0xAB, 0xCD}, {0xAB, 0xCD}},
        {3208, {141, 138}, bytesOf("123"), bytesOf("123")},
        {3209, {138, 135}, bytesOf("4 6"), bytesOf("4 6")},
        {3281, {127, 124}, {'M'}, {'M', 0}},
        {3306, {129, 126}, {7}, {7}},
        {3837, {119, 119}, {200}, {200}},
        {3839, {122, 122}, {1, 0xFF}, {1, 0xFF}},
        {3842, {126, kAbsent}, {9}, {9}},
        {3210, {313, 331}, {0x12, 0x34}, {0x12, 0x34}},
        {3607, {223, 283}, table12, table12},
        {3608, {273, kAbsent}, table8, table8},
    });
}

TEST(ReadU16, DeliversHostOrderNumbers) {
    std::vector<FieldRow> rows = {
        {3346, {119, 119}, {0xC8}, {0xC8, 0}},
        {3840, {124, kAbsent}, {0x81}, {0x81, 0}},
        {3841, {125, kAbsent}, {0x00}, {0x00, 0}},
        {3596, {221, 281}, {1, 2}, {2, 1}},  // 258
        {3605, {271, kAbsent}, {0xFF, 0x01}, {0x01, 0xFF}},
    };
    // Ten big-endian numbers, each with its own value so that a wrong index shows.
    for (int k = 0; k < 10; ++k) {
        const auto low = static_cast<std::uint8_t>(0x30 + k);
        const auto item = static_cast<std::uint32_t>(3582 + k);
        rows.push_back({item, {200 + 2 * k, 260 + 2 * k}, {0x80, low}, {low, 0x80}});
    }
    expectRows(rows);
}

TEST(ReadDate, YearWindowsAndTheAllZeroSecondDate) {
    // Output: the year low byte first, the four other group bytes, two 0 bytes.
    auto date = [](std::uint16_t year, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, std::uint8_t b5) {
        return lowFirst(year) + Bytes{b2, b3, b4, b5, 0, 0};
    };
    const Place first{15, 15}, second{42, 42};
    std::vector<FieldRow> rows = {
        {3009, first, {1, 2, 81, 3, 4}, date(1981, 1, 2, 3, 4)},
        {3009, first, {1, 2, 80, 3, 4}, date(2080, 1, 2, 3, 4)},
        {3009, first, {0, 0, 0, 0, 0}, date(2000, 0, 0, 0, 0)},  // no all-zero rule here
        {3009, first, {9, 8, 255, 7, 6}, date(1999, 9, 8, 7, 6)},
        {3009, first, {9, 8, 127, 7, 6}, date(2027, 9, 8, 7, 6)},
        {3009, first, {9, 8, 0x80, 7, 6}, date(1872, 9, 8, 7, 6)},
    };
    for (std::uint32_t item : {3280u, 3852u, 4089u}) {
        rows.push_back({item, second, {0, 0, 0, 0, 0}, date(1900, 0, 0, 0, 0)});
        rows.push_back({item, second, {5, 6, 81, 7, 8}, date(1981, 5, 6, 7, 8)});
        rows.push_back({item, second, {5, 6, 80, 7, 8}, date(2080, 5, 6, 7, 8)});
    }
    // Year 0 with any other byte set is 2000.
    rows.push_back({3280, second, {1, 0, 0, 0, 0}, date(2000, 1, 0, 0, 0)});
    rows.push_back({3280, second, {0, 1, 0, 0, 0}, date(2000, 0, 1, 0, 0)});
    rows.push_back({3280, second, {0, 0, 0, 1, 0}, date(2000, 0, 0, 1, 0)});
    rows.push_back({3280, second, {0, 0, 0, 0, 1}, date(2000, 0, 0, 0, 1)});
    rows.push_back({3280, second, {0, 0, 255, 0, 0}, date(1999, 0, 0, 0, 0)});
    expectRows(rows);
}

TEST(ReadTwoNumbers, ConvertsEachFieldAsAtoiWithinItsThreeCharacters) {
    // Seven bytes from the first field on: both fields, then the byte behind them,
    // a digit that a conversion running past the field would take in.
    auto numbers = [](std::uint16_t a, std::uint16_t b) { return lowFirst(a) + lowFirst(b) + Bytes{0}; };
    const Place place{138, 135};
    expectRows({
        {3003, place, bytesOf("1234569"), numbers(123, 456)},
        {3003, place, bytesOf("045999"), numbers(45, 999)},
        {3003, place, bytesOf(" 12-079"), numbers(12, static_cast<std::uint16_t>(-7))},
        {3003, place, bytesOf("12AABC9"), numbers(12, 0)},
        {3003, place, bytesOf("+5 \t 89"), numbers(5, 8)},
        {3003, place, Bytes{0, '1', '2', '3', '4', '5', '9'}, numbers(0, 345)},
    });
}

TEST(ReadEntryTables, PicksItsBytesFromEachEntry) {
    // Entry e, byte j holds 16 e + j.
    Bytes table12, heads12, tails12, table8, heads8, pairs8;
    for (int e = 0; e < 12; ++e) {
        for (int j = 0; j < 4; ++j) table12.push_back(static_cast<std::uint8_t>(16 * e + j));
        heads12.push_back(static_cast<std::uint8_t>(16 * e));
        for (int j = 1; j < 4; ++j) tails12.push_back(static_cast<std::uint8_t>(16 * e + j));
    }
    for (int e = 0; e < 8; ++e) {
        for (int j = 0; j < 5; ++j) table8.push_back(static_cast<std::uint8_t>(0x80 + 16 * e + j));
        heads8.push_back(static_cast<std::uint8_t>(0x80 + 16 * e));
        for (int j = 1; j < 3; ++j) pairs8.push_back(static_cast<std::uint8_t>(0x80 + 16 * e + j));
    }
    // The eight-entry table is missing from Extended records: zeros of full size.
    expectRows({
        {3603, {223, 283}, table12, heads12},
        {3598, {223, 283}, table12, tails12},
        {3604, {273, kZeros}, table8, heads8},
        {3600, {273, kZeros}, table8, pairs8},
    });
}

TEST(ReadConstants, AnswerWheneverTheRecordHasALayout) {
    struct Row {
        std::uint32_t item;
        Bytes written;
        std::int32_t size;
    };
    const Row rows[] = {
        {3307, {'0', 0}, 3},  // the third byte is answered but left as it was
        {3381, {0}, 1},
        {3508, {0}, 1},
        {3509, {0}, 1},
        {3597, {12, 0}, 2},
        {3599, {8, 0}, 2},
        {3722, {0, 0, 0xA0, 0x3F}, 4},  // 1.25 as a little-endian IEEE single
    };
    for (const Row& row : rows) {
        for (Shape shape : kShapes) {
            SCOPED_TRACE(std::string(nameOf(shape)) + " item " + std::to_string(row.item));
            // Zero-filled blocks: the constants depend on nothing stored.
            Bytes record = recordWith(shape, -1, {});
            std::fill(record.begin() + 24, record.begin() + 315, 0);
            if (shape == Shape::Extended) std::fill(record.begin() + 315, record.begin() + 333, 0);
            if (shape == Shape::Neither) {
                expectNothing(record, row.item);
            } else {
                expectFixedItem(record, row.item, row.written, row.size);
            }
        }
    }
}

TEST(ReadCodeCharacter, CompactGivesDigitsExtendedTheStoredByte) {
    struct Row {
        Shape shape;
        std::uint8_t stored;
        std::int32_t bufferSize;
        std::int32_t answer;
        Bytes written;
    };
    const Row rows[] = {
        {Shape::Compact, 1, 1, 1, {'1'}},
        {Shape::Compact, 2, 2, 1, {'2', 0}},
        {Shape::Compact, 0, 100, 1, {' ', 0}},
        {Shape::Compact, '1', 100, 1, {' ', 0}},  // a stored character is no code
        {Shape::Compact, 3, kQuery, 1, {}},
        {Shape::Compact, 1, 0, 0, {}},
        {Shape::Compact, 1, -1, 0, {}},
        {Shape::Extended, 0, 1, 1, {0}},
        {Shape::Extended, 1, 2, 1, {1, 0}},
        {Shape::Extended, 2, 100, 1, {2, 0}},
        {Shape::Extended, '1', 100, 1, {'1', 0}},
        {Shape::Extended, 2, kQuery, 1, {}},
        {Shape::Extended, 2, 0, 0, {}},
        {Shape::Neither, 1, kQuery, 0, {}},
        {Shape::Neither, 1, 100, 0, {}},
    };
    const Place code{128, 125};
    for (const Row& row : rows) {
        SCOPED_TRACE(nameOf(row.shape));
        expectRead(recordWith(row.shape, code.in(row.shape), {row.stored}), 3004, row.bufferSize, row.answer,
                   row.written);
    }
}

}  // namespace
}  // namespace ecgtest
