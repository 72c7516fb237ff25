// The number of workers a command over many files runs: what -j asks (or one
// per core), never more than the open-file limit leaves room for, said once
// when it is lowered.
#pragma once

#include <cstddef>

namespace ecgcli {

// `filesPerWorker`: files one worker holds open at once.
unsigned workerJobs(unsigned asked, std::size_t files, unsigned filesPerWorker);

}  // namespace ecgcli
