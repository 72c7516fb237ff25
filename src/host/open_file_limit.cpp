#include "host/open_file_limit.h"

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace ecgplug::host {

namespace {

// Standard streams, a tree walk's open folders, a report, libraries' own.
constexpr unsigned long kFilesBesideWorkers = 16;

// A worker thread's stack and heap arena (glibc reserves 64 MiB for each).
constexpr unsigned long long kBytesPerWorker = 72ull << 20;

// The process's mapped address space now; 0 when it cannot be told.
unsigned long long mappedBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * 4096ull : 0;
}

}  // namespace

AddressSpaceLimit workersWithinAddressSpace(unsigned wanted) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {wanted, 0};
    const unsigned long long bytes = limit.rlim_cur;
    const unsigned long long used = mappedBytes();
    const unsigned long long room = bytes > used ? (bytes - used) / kBytesPerWorker : 0;
    return {static_cast<unsigned>(std::clamp<unsigned long long>(room, 1, wanted)), bytes};
}

WorkerLimit workersWithinOpenFileLimit(unsigned wanted, unsigned filesPerWorker) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {wanted, 0};
    const unsigned long open = limit.rlim_cur;
    const unsigned long room = open > kFilesBesideWorkers ? (open - kFilesBesideWorkers) / std::max(1u, filesPerWorker) : 0;
    return {static_cast<unsigned>(std::clamp<unsigned long>(room, 1, wanted)), open};
}

}  // namespace ecgplug::host
