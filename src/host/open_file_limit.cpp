#include "host/open_file_limit.h"

#include <algorithm>

#include <sys/resource.h>

namespace ecgplug::host {

namespace {

// Standard streams, a tree walk's open folders, a report, libraries' own.
constexpr unsigned long kFilesBesideWorkers = 16;

}  // namespace

WorkerLimit workersWithinOpenFileLimit(unsigned wanted, unsigned filesPerWorker) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {wanted, 0};
    const unsigned long open = limit.rlim_cur;
    const unsigned long room = open > kFilesBesideWorkers ? (open - kFilesBesideWorkers) / std::max(1u, filesPerWorker) : 0;
    return {static_cast<unsigned>(std::clamp<unsigned long>(room, 1, wanted)), open};
}

}  // namespace ecgplug::host
