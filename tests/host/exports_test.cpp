// The library's outside surface, as a host loads it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/dynamic_library.h"
#include "support/host_record.h"
#include "support/library.h"
#include "support/written_record.h"
#include "support/pe_exports.h"

namespace ecgtest {
namespace {

// Ordinals 1 and 4 must find nothing, so the pair has no neighbours on either side.
TEST(Exports, OrdinalsTwoAndThreeAreTheNamedExports) {
    if (!ecgplug::platform::hasOrdinals()) GTEST_SKIP() << "this system has no export ordinals";
    const LoadedLibrary& lib = releaseLibrary();
    // Wraps the handle that is already loaded, so the ordinal lookups and lib's function pointers
    // refer to the same load and their addresses can be compared.
    ecgplug::platform::DynamicLibrary handle{lib.handle, {}};
    EXPECT_EQ(ecgplug::platform::findOrdinal(handle, 2), reinterpret_cast<void*>(lib.getData));
    EXPECT_EQ(ecgplug::platform::findOrdinal(handle, 3), reinterpret_cast<void*>(lib.setData));
    EXPECT_EQ(ecgplug::platform::findOrdinal(handle, 1), nullptr);
    EXPECT_EQ(ecgplug::platform::findOrdinal(handle, 4), nullptr);
}

// The maps are compared whole: an additional export fails the test just as a missing name or a
// changed ordinal does.
TEST(Exports, DllExportTableHoldsExactlyTheTwoFunctions) {
    if (!ecgplug::platform::hasOrdinals()) GTEST_SKIP() << "the DLL is checked in the Windows run";
    const std::map<std::string, unsigned> expected{{"efGetData", 2}, {"efSetData", 3}};
    EXPECT_EQ(readPeExports(releaseLibrary().fileName), expected);
}

// Both exports have to notice the null context before they use it, for the two dispatch items as
// well as for an ordinary catalogue item.
TEST(Exports, NullContextAnswersZero) {
    for (efDataFunction f : {releaseLibrary().getData, releaseLibrary().setData}) {
        EXPECT_EQ(f(nullptr, ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0), 0);
        EXPECT_EQ(f(nullptr, ECGPLUG_ITEM_DECODE, 0, nullptr, 0), 0);
        EXPECT_EQ(f(nullptr, 3001, 0, nullptr, 0), 0);
    }
}

TEST(Exports, UnlistedCodesAnswerZeroAndTouchNothing) {
    const Bytes record = writtenRecord(Shape::Compact, {});
    for (std::uint32_t code : {0u, 1u, 2999u, 4999u, 5002u, 65535u}) {
        // A fresh host for each code keeps a change made by one from showing up under the next.
        HostRecord host(record);
        std::uint8_t buffer[64];
        std::memset(buffer, 0x77, sizeof buffer);
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), code, 0, buffer, sizeof buffer), 0) << code;
        // The buffer still holds 0x77 here, so a write that went through would show in the record
        // comparison below.
        EXPECT_EQ(releaseLibrary().setData(host.ctx(), code, 0, buffer, sizeof buffer), 0) << code;
        EXPECT_EQ(host.record(), record);
        EXPECT_EQ(buffer[0], 0x77);
        EXPECT_TRUE(host.hostBytesIntact());
    }
}

}  // namespace
}  // namespace ecgtest
