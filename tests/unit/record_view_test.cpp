// The record view: which catalogue serves a record, where its blocks and its
// waveform section begin, and that each step runs its layout tests once per view.
#include <gtest/gtest.h>

#include "record/record_view.h"
#include "support/host_record.h"

namespace ecgtest {
namespace {

using ecgplug::RecordLayout;

TEST(RecordView, StatesWhatEachStepFinds) {
    struct Case {
        Shape shape;
        RecordLayout served;
        RecordLayout blocks;
        std::int64_t block2;
        std::int64_t section;
        int valid;
    };
    const Case cases[] = {
        {Shape::Compact, RecordLayout::Compact, RecordLayout::Compact, 189, 316 + 3, 1},
        {Shape::Extended, RecordLayout::Extended, RecordLayout::Extended, 249, 336 + 3, 1},
        // Both tests pass: served by Extended, blocks by the Compact rule.
        {Shape::Both, RecordLayout::Extended, RecordLayout::Compact, 189, 336, 1},
        {Shape::Neither, RecordLayout::Compact, RecordLayout::Neither, ecgplug::kNoBlock, ecgplug::kNoSection, 0},
    };
    for (const Case& c : cases) {
        HostRecord host(buildRecord({c.shape, Bytes(3, 'x'), {}, Bytes(40, 0)}));
        ecgplug::RecordView view = ecgplug::viewRecord(host.ctx());
        SCOPED_TRACE(static_cast<int>(c.shape));
        EXPECT_EQ(ecgplug::servedLayout(view), c.served);
        EXPECT_EQ(ecgplug::blockLayout(view), c.blocks);
        EXPECT_EQ(ecgplug::blockStart(view, 2), c.block2);
        EXPECT_EQ(ecgplug::blockStart(view, 4), ecgplug::kNoBlock);
        EXPECT_EQ(ecgplug::sectionStart(view), c.section);
        EXPECT_EQ(ecgplug::recordIsValid(view), c.valid);
    }
}

// Three stacked prefixes: each step of a view removes one prefix, however often
// it is asked; a new view (a new call) removes the next.
TEST(RecordView, EachStepTestsOncePerView) {
    Bytes record = buildRecord({Shape::Compact, Bytes(3, 'x'), {}, Bytes(40, 0)});
    for (int i = 0; i < 3; ++i) {
        Bytes prefix(128, ' ');
        prefix[0] = 'H';
        prefix[1] = 'D';
        prefix[2] = 'R';
        record.insert(record.begin(), prefix.begin(), prefix.end());
    }
    HostRecord host(record);
    const auto prefixesLeft = [&host] {
        int count = 0;
        while (count < 3 && host.bytes()[128 * count] == 'H' && host.bytes()[128 * count + 1] == 'D') ++count;
        return count;
    };
    ecgplug::RecordView view = ecgplug::viewRecord(host.ctx());
    ecgplug::servedLayout(view);
    ecgplug::servedLayout(view);
    EXPECT_EQ(prefixesLeft(), 2);
    // The blocks step: its Compact test fails on the prefixed record, so its
    // Extended test runs too and removes the last one.
    EXPECT_EQ(ecgplug::blockStart(view, 3), ecgplug::kNoBlock);
    EXPECT_EQ(ecgplug::blockStart(view, 3), ecgplug::kNoBlock);
    EXPECT_EQ(prefixesLeft(), 0);
    ecgplug::RecordView next = ecgplug::viewRecord(host.ctx());
    EXPECT_EQ(ecgplug::blockStart(next, 3), 316 + 3);
}

}  // namespace
}  // namespace ecgtest
