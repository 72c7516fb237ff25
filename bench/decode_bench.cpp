// Decoding-core benchmark on a real recording: the eight stored leads of
// HR06004 (bench/data) as quarter-rate first differences in raw units, one of
// its beats as the eight reference beats, and its beats as the beat table
// (every code form occurs). The same run times a copy of the 134,504 bytes a
// decode delivers; the last lines compare each stage and the whole core with
// it, the fastest of ten repetitions each:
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
#include "wave/interpolate.h"
#include "wave/reference_beats.h"
#include "wave/reinsertion.h"
#include "wave/rhythm_leads.h"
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

// Driver-sized buffers for one decode.
struct Buffers {
    std::vector<std::int16_t> rows = std::vector<std::int16_t>(12000 * 16, 0);
    std::unique_ptr<ecgplug::ReferenceBuffer> reference = std::make_unique<ecgplug::ReferenceBuffer>();
    ecgplug::CodedStreams streams{};
    const ecgplug::BeatEntry* beatTable = nullptr;
    ecgplug::RowMatrix rhythm{};

    explicit Buffers(const Input& input) {
        std::memset(reference.get(), 0, sizeof(ecgplug::ReferenceBuffer));
        streams.halfRateRows = kHalfRateRows;
        streams.referenceStream = input.reference.data();
        for (int i = 0; i < 8; ++i) streams.leadStreams[i] = input.leads[static_cast<std::size_t>(i)].data();
        beatTable = input.beatTable.data();
        rhythm = {rows.data(), 12000, 12000};
    }
    ecgplug::StreamDecoder decoder() { return ecgplug::startDecoder(streams, beatTable, rhythm, *reference); }
};

void decodeWaveStreams(benchmark::State& state) {
    Buffers buffers(benchInput());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ecgplug::decodeWaveStreams(buffers.streams, buffers.beatTable, buffers.rhythm, *buffers.reference));
        benchmark::ClobberMemory();
    }
    state.counters["coded bytes"] = static_cast<double>(benchInput().codedBytes);
}

void decodeReferenceStream(benchmark::State& state) {
    Buffers buffers(benchInput());
    ecgplug::StreamDecoder decoder = buffers.decoder();
    for (auto _ : state) {
        ecgplug::decodeReferenceStream(decoder);
        benchmark::ClobberMemory();
    }
}

void decodeLeadStreams(benchmark::State& state) {
    Buffers buffers(benchInput());
    ecgplug::StreamDecoder decoder = buffers.decoder();
    for (auto _ : state) {
        ecgplug::decodeLeadStreams(decoder);
        benchmark::ClobberMemory();
    }
}

void reinsertReferenceBeats(benchmark::State& state) {
    Buffers buffers(benchInput());
    ecgplug::StreamDecoder decoder = buffers.decoder();
    ecgplug::decodeReferenceStream(decoder);
    ecgplug::decodeLeadStreams(decoder);
    for (auto _ : state) {
        ecgplug::reinsertReferenceBeats(decoder);
        benchmark::ClobberMemory();
    }
}

void upsampleRhythm(benchmark::State& state) {
    Buffers buffers(benchInput());
    ecgplug::StreamDecoder decoder = buffers.decoder();
    for (auto _ : state) {
        ecgplug::interpolate2xSideBySide(decoder.laneRows, kHalfRateRows, ecgplug::kRhythmDivisor, decoder.rows);
        benchmark::ClobberMemory();
    }
}

void upsampleReference(benchmark::State& state) {
    Buffers buffers(benchInput());
    for (auto _ : state) {
        buffers.reference->byteCount = ecgplug::kHalfRateReferenceBytes;
        ecgplug::upsampleReference(*buffers.reference);
        benchmark::ClobberMemory();
    }
}

// The row-matrix path's two steps after decodeWaveStreams: limb leads, then
// every lead's mean taken out. Item 3836 does both inside
// decodeWaveStreamsToLeads instead, on the way into the WaveBlock.
void deriveAndCentreRhythm(benchmark::State& state) {
    Buffers buffers(benchInput());
    ecgplug::decodeWaveStreams(buffers.streams, buffers.beatTable, buffers.rhythm, *buffers.reference);
    for (auto _ : state) {
        ecgplug::deriveRhythmLeads(buffers.rhythm);
        ecgplug::removeRhythmMeans(buffers.rhythm);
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
BENCHMARK(decodeWaveStreams)->Name("decodeWaveStreams")->Apply(configure);
BENCHMARK(decodeReferenceStream)->Name("decodeReferenceStream")->Apply(configure);
BENCHMARK(decodeLeadStreams)->Name("decodeLeadStreams")->Apply(configure);
BENCHMARK(reinsertReferenceBeats)->Name("reinsertReferenceBeats")->Apply(configure);
BENCHMARK(upsampleRhythm)->Name("upsampleRhythm")->Apply(configure);
BENCHMARK(upsampleReference)->Name("upsampleReference")->Apply(configure);
BENCHMARK(deriveAndCentreRhythm)->Name("deriveAndCentreRhythm")->Apply(configure);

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
        if (name != "memcpy" && name != "decodeWaveStreams") line(name);
    line("memcpy");
    if (reporter.times.count("decodeWaveStreams") != 0) line("decodeWaveStreams");
    benchmark::Shutdown();
    return 0;
}
