/*
 * Lowers the wanted worker count in two steps, open files first and then address space, the second
 * starting from what the first allowed, and reports each cut.
 */
#include "worker_jobs.h"

#include <string>

#include "console.h"
#include "host/open_file_limit.h"
#include "host/ordered_workers.h"
#include "host_names.h"

namespace ecgcli {

unsigned workerJobs(unsigned asked, std::size_t files, unsigned filesPerWorker) {
    const unsigned wanted = workerCount(asked, files);
    const WorkerLimit limit = workersWithinOpenFileLimit(wanted, filesPerWorker);
    if (limit.workers < wanted)
        reportError("running " + std::to_string(limit.workers) + " at once instead of " + std::to_string(wanted) +
                    ": the open-file limit is " + std::to_string(limit.openFiles) + " (ulimit -n)");
    const AddressSpaceLimit memory = workersWithinAddressSpace(limit.workers);
    // Compares with the count already lowered for files: 16 wanted, 8 by files and 4 by memory
    // reports 8 instead of 16, then 4 instead of 8.
    if (memory.workers < limit.workers)
        reportError("running " + std::to_string(memory.workers) + " at once instead of " +
                    std::to_string(limit.workers) + ": the address-space limit is " +
                    std::to_string(memory.bytes >> 10) + " KiB (ulimit -v)");
    return memory.workers;
}

}  // namespace ecgcli
