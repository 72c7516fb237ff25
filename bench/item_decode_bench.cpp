// Item 3836 as a host meets it: efGetData of the release library, loaded at run
// time, on a whole record (section walk, stream copies, core, limb leads and
// centring, WaveBlock fill, scratch memory taken and released). The record
// carries HR06004: its eight stored leads as quarter-rate first differences,
// one of its beats as the reference beats, its beats as the beat table.
//   warm: one record, one WaveBlock, reused call after call
//   cold: the first call in a fresh process each time, as a host makes it: the
//         library loaded first, then the record built and the WaveBlock
//         written by the host (the record and the block in the caches, the
//         library's code, tables and scratch as loading left them), then item
//         3836; "caches flushed": the same with 64 MB written and read by the
//         host between the load and the record, more than the processor's
//         caches hold, so that the library's code, tables and scratch come
//         from memory (a host that did other work since it loaded the library)
// In the same run, and in turns with the decode so that a busy machine slows all
// of them alike: a memcpy of the 134,504 bytes a decode delivers and, where
// Debian's liblz4 is at hand (the Linux build), lz4 restoring the decoded 12 x
// 5000 samples. Then the warm time on 24 records decoded in turn (recording.h:
// a branch predictor learns one record decoded again and again), and the same
// warm figures for each sample record in
// examples/: records the shipped encoder made from real recordings, whose
// decoded signals lz4 packs to 65-85 % (the bench record's to 96 %, which lz4
// restores at nearly memcpy's speed: lz4's time depends on the signal much
// more than the decode's). Medians of batches; the lines to compare:
//   3836 warm: N ns, R x memcpy, L x lz4          (the Linux library)
//   3836 warm (DLL): N ns, R x memcpy             (the Windows DLL, under Wine)
//   3836 cold: N ns, C x warm (...)               (" (DLL)" after "cold" on Windows)
//   3836 cold, caches flushed: N ns, C x warm (...)
//   3836 warm, 24 records in turn: N ns, R x memcpy
//   3836 warm on NAME: N ns, R x memcpy, L x lz4 (B compressed bytes)
// `--cold` and `--cold-flushed` are the child's modes: one first call, its
// time printed. An argument names another build of the library to time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(ECGPLUG_BENCH_LZ4)
#include <lz4.h>
#endif
#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "platform/dynamic_library.h"
#include "recording.h"
#include "support/host_record.h"
#include "support/section_builder.h"

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
constexpr const char* kLibraryLabel = " (DLL)";
#else
constexpr const char* kLibraryLabel = "";
#endif

namespace {

constexpr std::size_t kDeliveredBytes = ECGPLUG_WAVEBLOCK_USED;
constexpr std::size_t kRhythmBytes = ECGPLUG_WAVEBLOCK_USED - ECGPLUG_WAVE_RHYTHM_OFFSET;  // 12 x 5000 samples
constexpr int kHalfRateRows = 2500;
constexpr int kColdRuns = 15;
constexpr int kBatches = 41;
constexpr const char* kExampleRecords[] = {
    "E07502-extended.rec", "E07512-extended.rec", "HR06004-extended.rec", "JS20004-extended.rec", "JS20007-extended.rec",
};
constexpr double kBatchNanoseconds = 2e6;

using Clock = std::chrono::steady_clock;
volatile std::uint8_t sink;
using ecgbench::HalfRate;
using ecgbench::loadRecording;

ecgtest::Bytes makeRecord(const HalfRate& rows) {
    ecgtest::SectionSpec spec;
    spec.spanBefore = 250;
    spec.spanAfter = 350;
    spec.longGroups.resize(2);
    spec.referenceStream = ecgtest::encodedRecordStream(ecgbench::referenceValues(rows), 7);
    for (std::size_t lead = 0; lead < 8; ++lead)
        spec.leadStreams[lead] = ecgtest::encodedRecordStream(ecgbench::leadValues(rows, lead), 4);
    for (const ecgbench::Beat& beat : ecgbench::beatTable(rows)) spec.beats.push_back({beat.position, beat.type});
    spec.marks = {{120, 1}, {1800, 2}};
    return ecgtest::buildWaveRecord(spec, ecgtest::Shape::Extended, ecgtest::Bytes(24, 'n'), ecgtest::Bytes(16, 'x'));
}

HalfRate benchRows() {
    const HalfRate rows = loadRecording(ECGPLUG_BENCH_RECORDING);
    if (rows.size() != kHalfRateRows) {
        std::fprintf(stderr, "cannot read the recording %s\n", ECGPLUG_BENCH_RECORDING);
        std::exit(1);
    }
    return rows;
}

ecgtest::Bytes benchRecord() { return makeRecord(benchRows()); }

// The library to time: the build's own, or another build's (to compare two in one run).
const char* libraryPath = ECGPLUG_BENCH_LIBRARY;

efDataFunction loadGetData() {
    ecgplug::platform::DynamicLibrary library = ecgplug::platform::openLibrary(libraryPath);
    auto getData = reinterpret_cast<efDataFunction>(ecgplug::platform::findExport(library, "efGetData"));
    if (getData == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", libraryPath, library.error.c_str());
        std::exit(1);
    }
    return getData;
}

std::int32_t decode(efDataFunction getData, ecgtest::HostRecord& host) {
    std::uint8_t buffer[1];
    return getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, buffer, ECGPLUG_WAVEBLOCK_SIZE);
}

long minorFaults() {
#if defined(__linux__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
#else
    return -1;
#endif
}

constexpr std::size_t kFlushBytes = std::size_t{64} << 20;

// Host work that passes more memory through the caches than they hold.
void flushCaches() {
    std::vector<std::uint8_t> other(kFlushBytes, 1);
    unsigned sum = 0;
    for (std::size_t i = 0; i < other.size(); i += 64) sum += other[i];
    sink = static_cast<std::uint8_t>(sum);
}

// The child: the library loaded, then the record and the WaveBlock made in the
// host's memory, then one first call. Prints "ns faults" (faults -1 where they
// are not counted).
int coldChild(bool flushed) {
    const efDataFunction getData = loadGetData();
    if (flushed) flushCaches();
    ecgtest::HostRecord host(benchRecord());
    std::vector<std::uint8_t> waveBlock(ECGPLUG_WAVEBLOCK_SIZE, 1);
    host.setWaveBlock(waveBlock.data());
    const long faultsBefore = minorFaults();
    const Clock::time_point start = Clock::now();
    const std::int32_t result = decode(getData, host);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    const long faults = faultsBefore < 0 ? -1 : minorFaults() - faultsBefore;
    if (result != ECGPLUG_WAVEBLOCK_SIZE) return 1;
    std::printf("%.0f %ld\n", ns, faults);
    return 0;
}

struct ColdCalls {
    const char* mode;      // the child's argument
    std::vector<double> ns;
    long mostFaults = -1;  // -1: not counted

    double median() {
        std::sort(ns.begin(), ns.end());
        return ns[ns.size() / 2];
    }
};

// One child: a fresh process, one first call. False when it failed.
bool coldCall(const char* self, ColdCalls& calls) {
    std::string command = std::string("\"") + self + "\" " + calls.mode + " \"" + libraryPath + "\"";
#if defined(_WIN32)
    command = "\"" + command + "\"";  // cmd /c drops the first and the last quote
#endif
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return false;
    double ns = -1;
    long faults = 0;
    const bool read = std::fscanf(child, "%lf %ld", &ns, &faults) == 2;
    if (pclose(child) != 0 || !read) return false;
    calls.ns.push_back(ns);
    calls.mostFaults = faults < 0 ? -1 : std::max(calls.mostFaults, faults);
    return true;
}

// A job timed in batches of `perBatch` calls.
struct Timed {
    std::function<void()> call;
    int perBatch = 1;
    std::vector<double> batchNs;  // per call

    double median() {
        std::sort(batchNs.begin(), batchNs.end());
        return batchNs[batchNs.size() / 2];
    }
};

void timeBatch(Timed& job) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < job.perBatch; ++i) job.call();
    job.batchNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / job.perBatch);
}

// Calls per batch for about kBatchNanoseconds, after a warm-up.
void calibrate(Timed& job) {
    for (int i = 0; i < 20; ++i) job.call();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 20; ++i) job.call();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 20;
    job.perBatch = std::max(1, static_cast<int>(kBatchNanoseconds / std::max(ns, 1.0)));
}

// Batches of each job in turn; after every batch up to `between` of the cold
// children run (none: 0), then a few untimed calls of every job, so that no
// batch starts in caches that a child has just used. False when a child failed.
bool timeInTurns(std::vector<Timed>& jobs, const std::function<bool(int)>& between) {
    for (Timed& job : jobs) calibrate(job);
    for (int batch = 0; batch < kBatches; ++batch) {
        for (Timed& job : jobs) timeBatch(job);
        if (!between(batch)) return false;
        for (Timed& job : jobs)
            for (int i = 0; i < 5; ++i) job.call();
    }
    return true;
}

// A host's copy of one decoded record and the jobs that time it: item 3836,
// a memcpy of what it delivers, and lz4 restoring its rhythm (where at hand).
// The comparison: a memcpy of the bytes a decode delivers, between two
// buffers of the caller's.
Timed memcpyJob(std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to) {
    return {[&from, &to] {
        std::memcpy(to.data(), from.data(), kDeliveredBytes);
        sink = to[kDeliveredBytes / 2];
    }};
}

struct WarmRun {
    ecgtest::HostRecord host;
    std::vector<std::uint8_t> waveBlock = std::vector<std::uint8_t>(ECGPLUG_WAVEBLOCK_SIZE, 0);
    std::vector<std::uint8_t> from = std::vector<std::uint8_t>(kDeliveredBytes, 1);
    std::vector<std::uint8_t> to = std::vector<std::uint8_t>(kDeliveredBytes, 0);
    std::vector<char> packed, restored;
    int packedBytes = 0;
    std::vector<Timed> jobs;

    WarmRun(const ecgtest::Bytes& record, efDataFunction getData) : host(record) {
        host.setWaveBlock(waveBlock.data());
        jobs.push_back({[this, getData] { sink = static_cast<std::uint8_t>(decode(getData, host)); }});
        jobs.push_back(memcpyJob(from, to));
    }

    // After the first decode: the signal lz4 packs (from the WaveBlock).
    void addLz4() {
#if defined(ECGPLUG_BENCH_LZ4)
        const char* signal = reinterpret_cast<const char*>(waveBlock.data() + ECGPLUG_WAVE_RHYTHM_OFFSET);
        packed.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(kRhythmBytes))));
        packedBytes = LZ4_compress_default(signal, packed.data(), static_cast<int>(kRhythmBytes),
                                           static_cast<int>(packed.size()));
        restored.resize(kRhythmBytes);
        jobs.push_back({[this] {
            sink = static_cast<std::uint8_t>(LZ4_decompress_safe(packed.data(), restored.data(), packedBytes,
                                                                 static_cast<int>(kRhythmBytes)));
        }});
#endif
    }

    // False when lz4 did not give the signal back.
    bool lz4Restored() const {
        return jobs.size() < 3 ||
               std::memcmp(restored.data(), waveBlock.data() + ECGPLUG_WAVE_RHYTHM_OFFSET, kRhythmBytes) == 0;
    }
};

// The bytes of a file; empty when it cannot be read.
ecgtest::Bytes readFile(const std::string& path) {
    ecgtest::Bytes bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return bytes;
    std::uint8_t chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    return bytes;
}

// Item 3836 on ecgbench::kRecordsInTurn records in turn, each once per round,
// all into one WaveBlock: what a host that decodes each record once meets.
void timeRecordsInTurn(efDataFunction getData) {
    const HalfRate rows = benchRows();
    std::vector<std::unique_ptr<ecgtest::HostRecord>> hosts;
    std::vector<std::uint8_t> waveBlock(ECGPLUG_WAVEBLOCK_SIZE, 0);
    for (int k = 0; k < ecgbench::kRecordsInTurn; ++k) {
        hosts.push_back(std::make_unique<ecgtest::HostRecord>(makeRecord(ecgbench::noisyVariant(rows, k))));
        hosts.back()->setWaveBlock(waveBlock.data());
    }
    std::size_t next = 0;
    std::vector<std::uint8_t> from(kDeliveredBytes, 1), to(kDeliveredBytes, 0);
    std::vector<Timed> jobs;
    jobs.push_back({[&] {
        sink = static_cast<std::uint8_t>(decode(getData, *hosts[next]));
        next = (next + 1) % hosts.size();
    }});
    jobs.push_back(memcpyJob(from, to));
    timeInTurns(jobs, [](int) { return true; });
    const double warm = jobs[0].median();
    std::printf("3836 warm%s, %d records in turn: %.0f ns, %.1f x memcpy\n", kLibraryLabel, ecgbench::kRecordsInTurn,
                warm, warm / jobs[1].median());
}

// The warm figures on each sample record of examples/.
int timeExampleRecords(efDataFunction getData) {
    for (const char* name : kExampleRecords) {
        const ecgtest::Bytes record = readFile(std::string(ECGPLUG_BENCH_EXAMPLES) + "/" + name);
        if (record.empty()) {
            std::fprintf(stderr, "cannot read the sample record %s\n", name);
            return 1;
        }
        WarmRun run(record, getData);
        if (decode(getData, run.host) != ECGPLUG_WAVEBLOCK_SIZE) {
            std::fprintf(stderr, "the sample record %s does not decode\n", name);
            return 1;
        }
        run.addLz4();
        timeInTurns(run.jobs, [](int) { return true; });
        if (!run.lz4Restored()) {
            std::fprintf(stderr, "lz4 did not restore the signal of %s\n", name);
            return 1;
        }
        const double warm = run.jobs[0].median(), copy = run.jobs[1].median();
        std::printf("3836 warm%s on %s: %.0f ns, %.1f x memcpy", kLibraryLabel, name, warm, warm / copy);
        if (run.jobs.size() > 2)
            std::printf(", %.2f x lz4 (%d compressed bytes)", warm / run.jobs[2].median(), run.packedBytes);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool child = argc > 1 && std::strncmp(argv[1], "--cold", 6) == 0;
    if (argc > (child ? 2 : 1)) libraryPath = argv[child ? 2 : 1];
    if (child) return coldChild(std::strcmp(argv[1], "--cold-flushed") == 0);

    const efDataFunction getData = loadGetData();
    WarmRun run(benchRecord(), getData);
    if (decode(getData, run.host) != ECGPLUG_WAVEBLOCK_SIZE) {
        std::fprintf(stderr, "the record does not decode\n");
        return 1;
    }
    std::printf("record: %zu bytes\n", run.host.record().size());
    run.addLz4();
    // The first calls in turns with the batches too.
    ColdCalls cold{"--cold"}, flushed{"--cold-flushed"};
    const bool childrenRan = timeInTurns(run.jobs, [&](int batch) {
        return batch >= kColdRuns || (coldCall(argv[0], cold) && coldCall(argv[0], flushed));
    });
    if (!childrenRan) {
        std::fprintf(stderr, "a first call in a fresh process failed\n");
        return 1;
    }
    if (!run.lz4Restored()) {
        std::fprintf(stderr, "lz4 did not restore the signal\n");
        return 1;
    }

    const double warm = run.jobs[0].median(), copy = run.jobs[1].median();
    std::printf("memcpy: %.0f ns (%zu bytes)\n", copy, kDeliveredBytes);
    if (run.jobs.size() > 2) {
        const double lz4 = run.jobs[2].median();
        std::printf("lz4: %.0f ns (%d compressed bytes to %zu)\n", lz4, run.packedBytes, kRhythmBytes);
        std::printf("3836 warm%s: %.0f ns, %.1f x memcpy, %.2f x lz4\n", kLibraryLabel, warm, warm / copy, warm / lz4);
    } else {
        std::printf("3836 warm%s: %.0f ns, %.1f x memcpy\n", kLibraryLabel, warm, warm / copy);
    }
    const auto printCold = [&](const char* label, ColdCalls& calls, const char* what) {
        const double ns = calls.median();
        std::printf("3836 cold%s%s: %.0f ns, %.2f x warm (%s; median of %d fresh processes, ", kLibraryLabel, label, ns,
                    ns / warm, what, kColdRuns);
        if (calls.mostFaults < 0)
            std::printf("page faults not counted here)\n");
        else
            std::printf("up to %ld page faults in the call)\n", calls.mostFaults);
    };
    printCold("", cold, "first call: the library loaded, then the record made and the WaveBlock written");
    printCold(", caches flushed", flushed, "the same with 64 MB written and read by the host between load and record");
    timeRecordsInTurn(getData);
    return timeExampleRecords(getData);
}
