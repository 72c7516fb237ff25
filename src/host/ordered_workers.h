// Files handled on several threads, each with its own RecordContext and
// WaveBlock, their results taken in the order of the files: what check and
// convert share.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "host/host_record.h"

namespace ecgplug::host {

// `jobs` threads (0: one per core), never more than there are files.
inline unsigned workerCount(unsigned jobs, std::size_t files) {
    const unsigned wanted = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(wanted, std::max<std::size_t>(files, 1)));
}

// Calls handle(index, record) for every index below `count` on the workers and
// take(index, result) on the calling thread, index by index, as soon as each
// result is there. `handle` answers out of memory in its result; a worker that
// cannot even make its record stops, and when none is left the calling thread
// does the rest itself (its own out of memory then reaches the caller).
template <class Result, class Handle, class Take>
void runInOrder(std::size_t count, unsigned jobs, const Handle& handle, const Take& take) {
    std::vector<Result> results(count);
    std::vector<char> finished(count, 0);  // guarded by `lock`
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable changed;
    unsigned running = 0;  // workers that may still finish an index; guarded by `lock`
    const auto workOn = [&](HostRecord& record) {
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count) return;
            Result result = handle(index, record);
            {
                const std::lock_guard<std::mutex> guard(lock);
                results[index] = std::move(result);
                finished[index] = 1;
            }
            changed.notify_all();
        }
    };
    const auto work = [&] {
        try {
            HostRecord record;
            workOn(record);
        } catch (const std::bad_alloc&) {
        }
        {
            const std::lock_guard<std::mutex> guard(lock);
            --running;
        }
        changed.notify_all();
    };
    std::vector<std::thread> workers;
    // Threads the system will not start (a memory or process limit) are not
    // needed: fewer do the work.
    try {
        for (unsigned i = 0; i < workerCount(jobs, count); ++i) {
            {
                const std::lock_guard<std::mutex> guard(lock);
                ++running;
            }
            try {
                workers.emplace_back(work);
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                --running;
                throw;
            }
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    const auto takeAll = [&] {
        for (std::size_t index = 0; index < count; ++index) {
            Result result;
            bool workersGone = false;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return finished[index] != 0 || running == 0; });
                workersGone = finished[index] == 0;
                if (!workersGone) result = std::move(results[index]);
            }
            if (workersGone) {
                // Every index not yet taken by a worker that is gone is done here.
                HostRecord record;
                workOn(record);
                const std::lock_guard<std::mutex> guard(lock);
                result = std::move(results[index]);
            }
            take(index, result);
        }
    };
    try {
        takeAll();
    } catch (...) {
        // Out of memory here, say: the workers start nothing more and are
        // waited for, so that the failure reaches the caller.
        next.store(count);
        for (std::thread& worker : workers) worker.join();
        throw;
    }
    for (std::thread& worker : workers) worker.join();
}

}  // namespace ecgplug::host
