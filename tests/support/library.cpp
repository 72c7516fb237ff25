/*
 * Opens each build of the library, resolves its exports into a LoadedLibrary and hands out one
 * shared instance of each. Opening waits for the first call of an accessor, and a library or
 * export that cannot be found surfaces there as a std::runtime_error. Fault injection goes through
 * the hooked build alone, so resetting the counters also loads that build if nothing has done so
 * yet.
 */
#include "library.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/dynamic_library.h"

namespace ecgtest {

namespace {

LoadedLibrary load(const std::string& base, bool hooked) {
    namespace platform = ecgplug::platform;
    LoadedLibrary loaded;
    loaded.fileName = platform::libraryFileName(base);
    platform::DynamicLibrary library = platform::openLibrary(loaded.fileName);
    if (library.handle == nullptr) throw std::runtime_error(library.error);
    loaded.handle = library.handle;
    loaded.getData = reinterpret_cast<efDataFunction>(platform::findExport(library, "efGetData"));
    loaded.setData = reinterpret_cast<efDataFunction>(platform::findExport(library, "efSetData"));
    if (loaded.getData == nullptr || loaded.setData == nullptr)
        throw std::runtime_error(loaded.fileName + " lacks efGetData or efSetData");
    if (hooked) {
        loaded.faultCounters =
            reinterpret_cast<FaultCountersFunction>(platform::findExport(library, "ecgplugFaultCounters"));
        if (loaded.faultCounters == nullptr) throw std::runtime_error(loaded.fileName + " has no fault hooks");
    }
    return loaded;
}

}  // namespace

const LoadedLibrary& releaseLibrary() {
    // A throw from load leaves the static uninitialised, so the next call tries again.
    static const LoadedLibrary library = load("ecgplug", false);
    return library;
}

const LoadedLibrary& hookedLibrary() {
    static const LoadedLibrary library = load("ecgplug_hooked", true);
    return library;
}

ecgplug::faults::FaultCounters& resetFaults(std::int32_t failAt) {
    ecgplug::faults::FaultCounters& counters = *hookedLibrary().faultCounters();
    counters = {};
    // Set after the clearing, which would otherwise wipe it.
    counters.failAllocation = failAt;
    return counters;
}

}  // namespace ecgtest
