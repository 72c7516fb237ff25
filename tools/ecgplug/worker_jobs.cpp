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
    return limit.workers;
}

}  // namespace ecgcli
