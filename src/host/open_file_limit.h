// How many workers the process's open-file limit (RLIMIT_NOFILE) has room for:
// beyond it every file a worker opens fails with "Too many open files".
#pragma once

namespace ecgplug::host {

struct WorkerLimit {
    unsigned workers = 1;  // what may run at once, at least 1
    unsigned long openFiles = 0;  // the limit it comes from; 0 when there is none
};

// `wanted` workers (already counted: never 0), each holding up to
// `filesPerWorker` files open at once, fewer when the limit has no room.
WorkerLimit workersWithinOpenFileLimit(unsigned wanted, unsigned filesPerWorker);

// How many workers the address-space limit (RLIMIT_AS, `ulimit -v`) has room
// for beside what the process maps already: each thread maps its stack and
// its own heap arena (some 72 MiB of address space, most of it never used),
// and past the limit allocations fail half way through a record.
struct AddressSpaceLimit {
    unsigned workers = 1;          // what may run at once, at least 1
    unsigned long long bytes = 0;  // the limit it comes from; 0 when there is none
};
AddressSpaceLimit workersWithinAddressSpace(unsigned wanted);

}  // namespace ecgplug::host
