// Internal: the one extra export of the instrumented library builds (never of the
// release libraries), through which tests reach the fault counters.
#pragma once

#include "ecgplug.h"
#include "fault_hooks.h"

#if defined(ECGPLUG_BUILDING_LIBRARY) && !defined(_WIN32)
#define ECGPLUG_HOOKS_API __attribute__((visibility("default")))
#else
#define ECGPLUG_HOOKS_API
#endif

extern "C" ECGPLUG_HOOKS_API ecgplug::faults::FaultCounters* ECGPLUG_CALL ecgplugFaultCounters();

using FaultCountersFunction = ecgplug::faults::FaultCounters*(ECGPLUG_CALL*)();
