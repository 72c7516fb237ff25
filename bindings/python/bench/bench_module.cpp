// ecgplug._bench: the timing hooks of bench_read.py, built with the benchmarks
// and never shipped. The library's decode on threads outside Python, and a
// stand-in for a decode that only waits without the GIL.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ecgplug.h"
#include "gil_release.h"
#include "wave_block_pool.h"

namespace py = pybind11;

namespace {

using ecgplug_python::WaveBlockPool;

// A RecordContext holding `record` as a host holds it, with room to grow.
std::vector<std::uint8_t> contextOf(const std::string& record) {
    std::vector<std::uint8_t> context;
    context.assign(ECGPLUG_CTX_RECORD_OFFSET + record.size() + ECGPLUG_RECORD_GROWTH, 0);
    if (!record.empty()) std::memcpy(context.data() + ECGPLUG_CTX_RECORD_OFFSET, record.data(), record.size());
    const auto length = static_cast<std::int32_t>(record.size());
    std::memcpy(context.data() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &length, sizeof length);
    return context;
}

// Item 3836 on `context` into `block`; false when the waveforms do not decode.
bool decodeInto(std::vector<std::uint8_t>& context, std::int16_t* block) {
    std::memcpy(context.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
    return efGetData(reinterpret_cast<RecordContext*>(context.data()), ECGPLUG_ITEM_DECODE, 0, block,
                     ECGPLUG_WAVEBLOCK_SIZE) == ECGPLUG_WAVEBLOCK_SIZE;
}

// Seconds that `threads` threads take, from the first decode to the last, to
// decode every record `rounds` times: each thread holds contexts and a WaveBlock
// of its own, made before the clock starts, and no Python runs between calls.
double timeDecodes(const std::vector<std::string>& records, int threads, int rounds) {
    py::gil_scoped_release release;
    const std::size_t workers = static_cast<std::size_t>(std::max(threads, 1));
    std::atomic<std::size_t> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        WaveBlockPool::Block block = WaveBlockPool::pool().take();
        std::vector<std::vector<std::uint8_t>> contexts;
        contexts.reserve(records.size());
        for (const std::string& record : records) contexts.push_back(contextOf(record));
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        for (int round = 0; round < rounds; ++round)
            for (std::vector<std::uint8_t>& context : contexts)
                if (!decodeInto(context, block.get())) failed = true;
    };
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t worker = 0; worker < workers; ++worker) pool.emplace_back(work);
    while (ready.load() < workers) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread& thread : pool) thread.join();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (failed) throw std::runtime_error("a record does not decode");  // raised once the GIL is back
    return seconds.count();
}

// Busy for `microseconds` without the GIL and without touching memory: tells
// the cost of the GIL's hand-overs from the library's and the machine's. The
// GIL is released and taken back as the host module does it.
void spinWithoutGil(double microseconds) {
    ecgplug_python::GilFree release;  // and taken back as the host module takes it
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::micro>(microseconds);
    while (std::chrono::steady_clock::now() < end) {
    }
}

}  // namespace

PYBIND11_MODULE(_bench, module) {
    module.doc() = "Timing hooks of the Python benchmark; not part of the installed package.";
    module.def("time_decodes", &timeDecodes, py::arg("records"), py::arg("threads"), py::arg("rounds"),
               "Seconds that `threads` threads take to decode every record (bytes) `rounds` times each, without "
               "the GIL and without Python between the calls: the library's own figure.");
    module.def("spin_without_gil", &spinWithoutGil, py::arg("microseconds"),
               "Busy for that long with the GIL released, touching no memory: a stand-in for a decode.");
}
