// Item 3836 as a host meets it: efGetData of the release library, loaded at run
// time, on a whole record (section walk, stream copies, core, limb leads and
// centring, WaveBlock fill, scratch memory taken and released). The record
// carries HR06004: its eight stored leads as quarter-rate first differences,
// one of its beats as the reference beats, its beats as the beat table.
//   warm: one record, one WaveBlock, reused across iterations
//   cold: the first call after the library is loaded, in a fresh process each time
// The last lines compare each with a copy of the 134,504 bytes a decode delivers:
//   NAME: N ns per record, R x memcpy
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "support/host_record.h"
#include "support/section_builder.h"
#include "recording.h"

namespace {

constexpr std::size_t kDeliveredBytes = ECGPLUG_WAVEBLOCK_USED;
constexpr int kHalfRateRows = 2500;
constexpr int kColdRuns = 15;

using ecgbench::beatPositions;
using ecgbench::HalfRate;
using ecgbench::loadRecording;

ecgtest::Bytes makeRecord(const HalfRate& rows) {
    ecgtest::SectionSpec spec;
    spec.spanBefore = 250;
    spec.spanAfter = 350;
    spec.longGroups.resize(2);
    const std::vector<int> beats = beatPositions(rows);
    // Reference beats: 300 half-rate samples around the third beat, as second
    // differences behind two absolute samples.
    const int fiducial = beats.size() > 2 ? beats[2] : 600;
    std::vector<std::int32_t> reference;
    for (std::size_t lead = 0; lead < 8; ++lead) {
        auto s = [&](int t) { return rows[static_cast<std::size_t>(fiducial - 125 + t)][lead]; };
        reference.push_back(s(0));
        reference.push_back(s(1));
        for (int t = 2; t < 300; ++t) reference.push_back(s(t) - 2 * s(t - 1) + s(t - 2));
    }
    spec.referenceStream = ecgtest::encodedRecordStream(reference, 7);
    // Lead streams: every second half-rate sample, as first differences.
    for (std::size_t lead = 0; lead < 8; ++lead) {
        std::vector<std::int32_t> values;
        std::int32_t previous = 0;
        for (std::size_t m = 0; m < kHalfRateRows / 2; ++m) {
            const std::int32_t x = rows[2 * m][lead];
            values.push_back(m == 0 ? x : x - previous);
            previous = x;
        }
        spec.leadStreams[lead] = ecgtest::encodedRecordStream(values, 4);
    }
    // Every beat re-inserted but one, one of kind 5, phases 0 to 7 in turn.
    for (std::size_t b = 0; b < beats.size(); ++b) {
        const std::size_t kind = b == 4 ? 1 : (b == 7 ? 5 : 0);
        spec.beats.push_back({static_cast<std::uint16_t>(beats[b]), static_cast<std::uint8_t>(kind | ((b % 8) << 3))});
    }
    spec.marks = {{120, 1}, {1800, 2}};
    return ecgtest::buildWaveRecord(spec, ecgtest::Shape::Extended, ecgtest::Bytes(24, 'n'), ecgtest::Bytes(16, 'x'));
}

const ecgtest::Bytes& benchRecord() {
    static const ecgtest::Bytes record = [] {
        const HalfRate rows = loadRecording(ECGPLUG_BENCH_RECORDING);
        if (rows.size() != kHalfRateRows) {
            std::fprintf(stderr, "cannot read the recording %s\n", ECGPLUG_BENCH_RECORDING);
            std::exit(1);
        }
        return makeRecord(rows);
    }();
    return record;
}

efDataFunction loadGetData() {
    ecgplug::platform::DynamicLibrary library = ecgplug::platform::openLibrary(ECGPLUG_BENCH_LIBRARY);
    auto getData = reinterpret_cast<efDataFunction>(ecgplug::platform::findExport(library, "efGetData"));
    if (getData == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", ECGPLUG_BENCH_LIBRARY, library.error.c_str());
        std::exit(1);
    }
    return getData;
}

std::int32_t decode(efDataFunction getData, ecgtest::HostRecord& host) {
    std::uint8_t buffer[1];
    return getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, buffer, ECGPLUG_WAVEBLOCK_SIZE);
}

void item3836Warm(benchmark::State& state) {
    const efDataFunction getData = loadGetData();
    ecgtest::HostRecord host(benchRecord());
    std::vector<std::uint8_t> waveBlock(ECGPLUG_WAVEBLOCK_SIZE, 0);
    host.setWaveBlock(waveBlock.data());
    if (decode(getData, host) != ECGPLUG_WAVEBLOCK_SIZE) state.SkipWithError("the record does not decode");
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(getData, host));
        benchmark::ClobberMemory();
    }
}

void copyDeliveredBytes(benchmark::State& state) {
    std::vector<std::uint8_t> from(kDeliveredBytes, 1), to(kDeliveredBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kDeliveredBytes);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(copyDeliveredBytes)->Name("memcpy")->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(item3836Warm)->Name("item 3836 warm")->Repetitions(5)->ReportAggregatesOnly(true);

struct ColdCall {
    double ns;           // negative when the decode failed
    long pageFaults;     // minor faults during the call: fresh scratch pages, first code pages
};

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One cold first call: a child process loads the library and times its first
// decode, with the record and the WaveBlock already in the host's memory.
ColdCall coldFirstCall() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-1, 0};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        ecgtest::HostRecord host(benchRecord());
        std::vector<std::uint8_t> waveBlock(ECGPLUG_WAVEBLOCK_SIZE, 1);
        host.setWaveBlock(waveBlock.data());
        const efDataFunction getData = loadGetData();
        const long faultsBefore = minorFaults();
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t result = decode(getData, host);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        const ColdCall answer{result == ECGPLUG_WAVEBLOCK_SIZE ? ns : -1, minorFaults() - faultsBefore};
        const bool sent = write(pipeEnds[1], &answer, sizeof answer) == sizeof answer;
        _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    ColdCall call{-1, 0};
    if (read(pipeEnds[0], &call, sizeof call) != sizeof call) call.ns = -1;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return call;
}

// Keeps the median of each benchmark's repetitions, in ns.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            medians[name] = run.GetAdjustedRealTime();
            if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
        }
    }
    std::map<std::string, double> medians;
    std::vector<std::string> order;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("record: %zu bytes\n", benchRecord().size());
    std::vector<double> cold;
    long pageFaults = 0;
    for (int run = 0; run < kColdRuns; ++run) {
        const ColdCall call = coldFirstCall();
        if (call.ns < 0) {
            std::fprintf(stderr, "a cold decode failed\n");
            return 1;
        }
        cold.push_back(call.ns);
        pageFaults = std::max(pageFaults, call.pageFaults);
    }
    std::sort(cold.begin(), cold.end());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto copy = reporter.medians.find("memcpy");
    if (copy == reporter.medians.end()) return 0;
    std::printf("\n");
    for (const std::string& name : reporter.order) {
        if (name == "memcpy") continue;
        std::printf("%s: %.0f ns per record, %.1f x memcpy\n", name.c_str(), reporter.medians[name],
                    reporter.medians[name] / copy->second);
    }
    const double coldMedian = cold[cold.size() / 2];
    std::printf("item 3836 cold: %.0f ns per record, %.1f x memcpy (median of %d first calls, up to %ld page faults)\n",
                coldMedian, coldMedian / copy->second, kColdRuns, pageFaults);
    std::printf("memcpy: %.0f ns per record, 1.0 x memcpy (%zu bytes)\n", copy->second, kDeliveredBytes);
    benchmark::Shutdown();
    return 0;
}
