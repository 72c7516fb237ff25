// The format's lead and scale facts against the item table that names and
// answers them: the two are written apart and must not drift.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "format/leads.h"
#include "format/scale.h"
#include "items/item_table.h"

namespace {

namespace format = ecgplug::format;
namespace items = ecgplug::items;

std::string itemName(std::uint16_t code) {
    const items::ItemRow* row = items::findItem(code);
    // The placeholder turns an unknown code into a readable name mismatch instead of a null
    // dereference.
    return row == nullptr ? std::string("(no item)") : std::string(row->name);
}

TEST(FormatLeads, ItemNamesFollowTheWaveBlockOrder) {
    for (std::uint16_t k = 0; k < format::kLeadCount; ++k) {
        // As a std::string, the name can be joined to the literal prefixes below with +.
        const std::string name = format::kWaveBlockLeadNames[k];
        // The item code is the base plus the lead's position in the wave block, so position 2 is
        // looked up as 3702 here and 3732 for the reference.
        EXPECT_EQ(itemName(static_cast<std::uint16_t>(3700 + k)), "lead-" + name) << k;
        EXPECT_EQ(itemName(static_cast<std::uint16_t>(3730 + k)), "reference-" + name) << k;
    }
}

TEST(FormatLeads, ReadingOrderTakesEveryPositionOnce) {
    std::array<int, format::kLeadCount> sorted = format::kReadingOrder;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the positions must equal their own indexes; a position listed twice, say 3 in place
    // of 4, leaves 3 at index 4 and fails.
    for (int k = 0; k < format::kLeadCount; ++k) EXPECT_EQ(sorted[static_cast<std::size_t>(k)], k);
    // Limb leads first, then the chest leads in stream order.
    const std::array<std::string, format::kLeadCount> expected = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                                                   "V1", "V2", "V3",  "V4",  "V5",  "V6"};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(format::kReadingOrderLeadNames[i], expected[i]) << i;
}

TEST(FormatScale, Item3722AnswersTheRhythmScale) {
    const items::ItemRow* row = items::findItem(3722);
    // ASSERT ends the test here, before the null row would be used in the loop.
    ASSERT_NE(row, nullptr);
    for (const items::Layout layout : items::kLayouts) {
        const items::ReadWay& way = row->read[items::layoutIndex(layout)];
        ASSERT_EQ(way.op, items::ReadOp::Constant);
        // The four bytes are copied into a float next, so the size must match first.
        ASSERT_EQ(way.constant.size, 4);
        float value = 0;
        std::memcpy(&value, way.constant.bytes.data(), sizeof value);
        // Compared exactly, after widening to double: a scale such as 2.5 passes, but 0.1 would
        // not, since its nearest float and nearest double differ.
        EXPECT_EQ(static_cast<double>(value), format::kRhythmMicrovoltsPerUnit);
    }
}

}  // namespace
