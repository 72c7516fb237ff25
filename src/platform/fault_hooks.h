// Internal: fault injection for tests. In release builds these are constants that
// the compiler folds away; builds with ECGPLUG_FAULT_HOOKS keep per-thread counters
// and can make the N-th scratch allocation fail.
#pragma once

#include <cstdint>

namespace ecgplug::faults {

// Per-thread counters of an instrumented build (layout shared with the tests).
struct FaultCounters {
    std::int32_t failAllocation;  // 1-based number of the allocation to refuse; 0: none
    std::int32_t allocations;     // allocations asked for since the last reset
    std::int32_t blocksOpen;      // blocks taken and not yet released
    std::int32_t messageBoxes;    // out-of-memory messages shown (and suppressed)
};

#if defined(ECGPLUG_FAULT_HOOKS)
FaultCounters& counters();
inline bool allocationShouldFail() {
    FaultCounters& c = counters();
    ++c.allocations;
    return c.failAllocation != 0 && c.allocations == c.failAllocation;
}
inline void blockTaken() { ++counters().blocksOpen; }
inline void blockReleased() { --counters().blocksOpen; }
// Counts the message and answers true: instrumented builds never show it.
inline bool messageBoxShown() {
    ++counters().messageBoxes;
    return true;
}
#else
inline bool allocationShouldFail() { return false; }
inline void blockTaken() {}
inline void blockReleased() {}
inline bool messageBoxShown() { return false; }
#endif

}  // namespace ecgplug::faults
