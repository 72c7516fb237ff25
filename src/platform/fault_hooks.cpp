// Instrumented builds only: the per-thread fault counters and their export.
#include "fault_hooks.h"

#include "ecgplug_fault_hooks.h"

namespace ecgplug::faults {

FaultCounters& counters() {
    thread_local FaultCounters perThread{};
    return perThread;
}

}  // namespace ecgplug::faults

extern "C" ECGPLUG_HOOKS_API ecgplug::faults::FaultCounters* ECGPLUG_CALL ecgplugFaultCounters() {
    return &ecgplug::faults::counters();
}
