// Test support: the library as a host sees it, loaded at run time from beside the
// test program: the release build (ecgplug) and the instrumented build
// (ecgplug_hooked) whose scratch allocations a test can make fail.
#pragma once

#include <string>

#include "ecgplug.h"
#include "platform/ecgplug_fault_hooks.h"

namespace ecgtest {

struct LoadedLibrary {
    std::string fileName;
    void* handle = nullptr;
    efDataFunction getData = nullptr;
    efDataFunction setData = nullptr;
    FaultCountersFunction faultCounters = nullptr;  // instrumented build only
};

// Loaded once per process; a library that cannot be loaded fails the test.
const LoadedLibrary& releaseLibrary();
const LoadedLibrary& hookedLibrary();

// Fault counters of the instrumented library for this thread, reset to zero,
// with allocation `failAt` (1-based; 0 for none) set to fail.
ecgplug::faults::FaultCounters& resetFaults(std::int32_t failAt = 0);

}  // namespace ecgtest
