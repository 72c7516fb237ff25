// Decoding-core benchmark on a real recording: the eight stored leads of
// HR06004 (bench/data) as quarter-rate first differences in raw units, one of
// its beats as the eight reference beats, and its beats as the beat table
// (every code form occurs). The core and its stages are those item 3836 runs
// on this processor. The same run times a copy of the 134,504 bytes a decode
// delivers; the last lines compare each stage and the whole core with it, the
// fastest of ten repetitions each:
//   NAME: N ns per record, R x memcpy
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_code_encoder.h"
#include "wave/core.h"
#include "wave/decode_stages.h"
#include "wave/reference_beats.h"
#include "wave/stream_decoder.h"
#include "recording.h"

namespace {

constexpr std::size_t kDeliveredBytes = 134504;  // directory, reference beats, 12 leads x 5000 samples
constexpr int kHalfRateRows = 2500;

using ecgbench::HalfRate;
using ecgbench::loadRecording;

struct Input {
    std::vector<std::uint8_t> reference;
    std::array<std::vector<std::uint8_t>, 8> leads;
    std::vector<ecgplug::BeatEntry> beatTable;
    std::size_t codedBytes = 0;
};

Input makeInput(const HalfRate& rows) {
    Input input;
    input.reference = ecgtest::encodeStream(ecgbench::referenceValues(rows), 7);
    for (std::size_t lead = 0; lead < 8; ++lead) input.leads[lead] = ecgtest::encodeStream(ecgbench::leadValues(rows, lead), 4);
    for (const ecgbench::Beat& beat : ecgbench::beatTable(rows)) input.beatTable.push_back({beat.position, beat.type, 0});
    input.beatTable.push_back({ecgplug::kBeatTableEnd, 0, 0});
    input.codedBytes = input.reference.size() / 2;
    for (const auto& lead : input.leads) input.codedBytes += lead.size() / 2;
    return input;
}

const Input& benchInput() {
    static const Input input = [] {
        const HalfRate rows = loadRecording(ECGPLUG_BENCH_RECORDING);
        if (rows.size() != kHalfRateRows) {
            std::fprintf(stderr, "cannot read the recording %s\n", ECGPLUG_BENCH_RECORDING);
            std::exit(1);
        }
        return makeInput(rows);
    }();
    return input;
}

// Driver-sized buffers for one decode, laid out as the core lays them out.
struct Buffers {
    std::vector<std::int16_t> storage = std::vector<std::int16_t>(ecgplug::directDecodeCells(kHalfRateRows), 0);
    std::vector<std::int16_t> leads = std::vector<std::int16_t>(12 * 2 * kHalfRateRows, 0);
    std::unique_ptr<ecgplug::ReferenceBuffer> reference = std::make_unique<ecgplug::ReferenceBuffer>();
    ecgplug::CodedStreams streams{};
    const ecgplug::BeatEntry* beatTable = nullptr;
    ecgplug::RhythmMeans means{};

    explicit Buffers(const Input& input) {
        std::memset(reference.get(), 0, sizeof(ecgplug::ReferenceBuffer));
        streams.halfRateRows = kHalfRateRows;
        streams.referenceStream = input.reference.data();
        for (int i = 0; i < 8; ++i) streams.leadStreams[i] = input.leads[static_cast<std::size_t>(i)].data();
        beatTable = input.beatTable.data();
    }
    ecgplug::StreamDecoder decoder() {
        return {&streams,   beatTable, storage.data(), kHalfRateRows, reference.get(),
                storage.data() + (ecgplug::kLaneCells / 2) * kHalfRateRows,
                reference->samples + ecgplug::kStoredLeads * ecgplug::kHalfRateBeatSamples};
    }
};

const ecgplug::DecodeStages& stages() { return ecgplug::decodeStages(); }

void decodeWaveStreamsToLeads(benchmark::State& state) {
    Buffers buffers(benchInput());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ecgplug::decodeWaveStreamsToLeads(buffers.streams, buffers.beatTable,
                                                                   buffers.storage.data(), *buffers.reference,
                                                                   buffers.leads.data(), buffers.means));
        benchmark::ClobberMemory();
    }
    state.counters["coded bytes"] = static_cast<double>(benchInput().codedBytes);
}

void decodeStreams(benchmark::State& state) {
    Buffers buffers(benchInput());
    ecgplug::StreamDecoder decoder = buffers.decoder();
    for (auto _ : state) {
        stages().decodeStreams(decoder);
        benchmark::ClobberMemory();
    }
}

void reinsertBeats(benchmark::State& state) {
    Buffers buffers(benchInput());
    ecgplug::StreamDecoder decoder = buffers.decoder();
    stages().decodeStreams(decoder);
    for (auto _ : state) {
        stages().reinsertBeats(decoder);
        benchmark::ClobberMemory();
    }
}

// Filter, limb leads and centring, into the twelve lead areas.
void outputRhythm(benchmark::State& state) {
    Buffers buffers(benchInput());
    ecgplug::StreamDecoder decoder = buffers.decoder();
    stages().decodeStreams(decoder);
    stages().reinsertBeats(decoder);
    for (auto _ : state) {
        stages().outputRhythm(decoder.laneRows, kHalfRateRows, buffers.leads.data(), buffers.means);
        benchmark::ClobberMemory();
    }
}

void upsampleReference(benchmark::State& state) {
    Buffers buffers(benchInput());
    for (auto _ : state) {
        buffers.reference->byteCount = ecgplug::kHalfRateReferenceBytes;
        stages().upsampleReference(*buffers.reference);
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

// The fastest of ten repetitions: on a shared machine the others measure the
// neighbours as much as the code.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

void configure(benchmark::internal::Benchmark* b) {
    b->Repetitions(10)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);
}

BENCHMARK(copyDeliveredBytes)->Name("memcpy")->Apply(configure);
BENCHMARK(decodeWaveStreamsToLeads)->Name("decodeWaveStreamsToLeads")->Apply(configure);
BENCHMARK(decodeStreams)->Name("decodeStreams")->Apply(configure);
BENCHMARK(reinsertBeats)->Name("reinsertBeats")->Apply(configure);
BENCHMARK(outputRhythm)->Name("outputRhythm")->Apply(configure);
BENCHMARK(upsampleReference)->Name("upsampleReference")->Apply(configure);

// Keeps the fastest repetition of each benchmark, in ns.
class FastestReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "min") continue;
            const std::string name = run.run_name.function_name;
            times[name] = run.GetAdjustedRealTime();
            if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
        }
    }
    std::map<std::string, double> times;
    std::vector<std::string> order;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchInput();
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto copy = reporter.times.find("memcpy");
    if (copy == reporter.times.end()) return 0;
    // Stages first, the whole core last.
    auto line = [&](const std::string& name) {
        std::printf("%s: %.0f ns per record, %.1f x memcpy\n", name.c_str(), reporter.times[name],
                    reporter.times[name] / copy->second);
    };
    std::printf("\n");
    for (const std::string& name : reporter.order)
        if (name != "memcpy" && name != "decodeWaveStreamsToLeads") line(name);
    line("memcpy");
    if (reporter.times.count("decodeWaveStreamsToLeads") != 0) line("decodeWaveStreamsToLeads");
    benchmark::Shutdown();
    return 0;
}
