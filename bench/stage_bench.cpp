// Where item 3836's time goes: the stages of the decode the library ships
// (decodeWaveStreamsToLeads), timed one by one on the benchmark's real
// recording, for every instruction path this processor runs. Built for both
// targets, so the DLL's build of the same code can be set beside the Linux
// one (under Wine). Medians of many decodes, each stage timed inside a whole
// decode so that it meets the caches as it does in item 3836:
//   PATH STAGE: N ns
// Figures only; nothing is asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cpu_paths.h"
#include "recording.h"
#include "support/run_code_encoder.h"
#include "wave/core.h"
#include "wave/decode_stages.h"
#include "wave/lead_values_avx512.h"
#include "wave/reference_beats.h"
#include "wave/stream_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;
using ecgplug::platform::LanesPath;

constexpr int kHalfRateRows = 2500;
constexpr int kDecodes = 4001;

enum Stage {
    streams, reinsertion, rhythmOutput, referenceUpsampling, referenceLeads, whole,
    leadsAlone, referenceAlone, stageCount
};
constexpr const char* kStageNames[stageCount] = {
    "lead and reference streams", "re-insertion", "rhythm output (12 leads)", "reference up-sampling",
    "reference limb leads", "whole core",
    // Apart, for what the first stage overlaps: the lead streams without the
    // reference stream beside them (AVX-512 only), and the reference stream alone.
    "lead streams alone", "reference stream alone",
};

// One record's streams and beat table, coded from the recording's rows.
struct Coded {
    std::vector<std::uint8_t> referenceStream;
    std::vector<std::uint8_t> leadStreams[8];
    std::vector<ecgplug::BeatEntry> beatTable;
    ecgplug::CodedStreams streams{};

    explicit Coded(const ecgbench::HalfRate& rows) {
        referenceStream = ecgtest::encodeStream(ecgbench::referenceValues(rows), 7);
        for (std::size_t lead = 0; lead < 8; ++lead)
            leadStreams[lead] = ecgtest::encodeStream(ecgbench::leadValues(rows, lead), 4);
        for (const ecgbench::Beat& beat : ecgbench::beatTable(rows)) beatTable.push_back({beat.position, beat.type, 0});
        beatTable.push_back({ecgplug::kBeatTableEnd, 0, 0});
        streams.halfRateRows = kHalfRateRows;
        streams.referenceStream = referenceStream.data();
        for (int i = 0; i < 8; ++i) streams.leadStreams[i] = leadStreams[i].data();
    }
};

// The last line decodes ecgbench::kRecordsInTurn records in turn (see
// recording.h), each once per round.
using ecgbench::kRecordsInTurn;

struct Work {
    std::vector<Coded> records;
    const Coded* coded = nullptr;  // the record being decoded
    std::vector<std::int16_t> storage = std::vector<std::int16_t>(ecgplug::directDecodeCells(kHalfRateRows));
    std::vector<std::int16_t> leads = std::vector<std::int16_t>(12 * 2 * kHalfRateRows);
    std::unique_ptr<ecgplug::ReferenceBuffer> reference = std::make_unique<ecgplug::ReferenceBuffer>();
    ecgplug::RhythmMeans means{};
};

long long since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// One decode, stage by stage as decodeWaveStreamsToLeads runs them on `path`.
void timeStages(Work& work, LanesPath path, long long* ns) {
    std::memset(work.reference.get(), 0, sizeof(ecgplug::ReferenceBuffer));
    std::int16_t* storage = work.storage.data();
    ecgplug::StreamDecoder decoder{&work.coded->streams,
                                   work.coded->beatTable.data(),
                                   storage,
                                   kHalfRateRows,
                                   work.reference.get(),
                                   storage + (ecgplug::kLaneCells / 2) * kHalfRateRows,
                                   work.reference->samples + ecgplug::kStoredLeads * ecgplug::kHalfRateBeatSamples};
    const ecgplug::DecodeStages& stages = ecgplug::decodeStagesFor(path);
    Clock::time_point t = Clock::now();
    stages.decodeStreams(decoder);
    ns[streams] = since(t);
    t = Clock::now();
    stages.reinsertBeats(decoder);
    ns[reinsertion] = since(t);
    work.reference->byteCount = ecgplug::kHalfRateReferenceBytes;
    t = Clock::now();
    stages.outputRhythm(decoder.laneRows, kHalfRateRows, work.leads.data(), work.means);
    ns[rhythmOutput] = since(t);
    t = Clock::now();
    stages.upsampleReference(*work.reference);
    ns[referenceUpsampling] = since(t);
    work.reference->byteCount = sizeof(ecgplug::ReferenceBuffer);
    t = Clock::now();
    ecgplug::deriveReferenceLeads(*work.reference);
    ns[referenceLeads] = since(t);

    t = Clock::now();
    ecgplug::decodeWithStages(stages, work.coded->streams, work.coded->beatTable.data(), storage, *work.reference,
                              work.leads.data(), work.means);
    ns[whole] = since(t);

    ns[leadsAlone] = 0;
    if (path == LanesPath::avx512) {
        t = Clock::now();
        ecgplug::decodeLeadValuesAvx512(work.coded->streams, kHalfRateRows / 2, storage, nullptr,
                                        storage + (ecgplug::kLaneCells / 2) * kHalfRateRows);
        ns[leadsAlone] = since(t);
    }
    t = Clock::now();
    ecgplug::ReferenceValues alone;
    ecgplug::startReferenceValues(alone, decoder);
    ecgplug::finishReferenceStream(alone, decoder);
    ns[referenceAlone] = since(t);
}

void report(Work& work, LanesPath path, const char* name) {
    std::vector<long long> samples[stageCount];
    long long ns[stageCount];
    for (int d = 0; d < kDecodes; ++d) {
        timeStages(work, path, ns);
        for (int s = 0; s < stageCount; ++s) samples[s].push_back(ns[s]);
    }
    for (int s = 0; s < stageCount; ++s) {
        if (s == leadsAlone && path != LanesPath::avx512) continue;
        std::vector<long long>& v = samples[s];
        const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), middle, v.end());
        std::printf("%s %s: %lld ns\n", name, kStageNames[s], *middle);
    }
    // The whole core on the records in turn.
    std::vector<long long> inTurn;
    for (int d = 0; d < kDecodes; ++d) {
        const Coded& coded = work.records[static_cast<std::size_t>(d % kRecordsInTurn)];
        std::memset(work.reference.get(), 0, sizeof(ecgplug::ReferenceBuffer));
        const Clock::time_point t = Clock::now();
        ecgplug::decodeWithStages(ecgplug::decodeStagesFor(path), coded.streams, coded.beatTable.data(),
                                  work.storage.data(), *work.reference, work.leads.data(), work.means);
        inTurn.push_back(since(t));
    }
    const auto middle = inTurn.begin() + static_cast<std::ptrdiff_t>(inTurn.size() / 2);
    std::nth_element(inTurn.begin(), middle, inTurn.end());
    std::printf("%s whole core, %d records in turn: %lld ns\n", name, kRecordsInTurn, *middle);
}

}  // namespace

// An argument (base, avx2 or avx512) times that path alone, many more decodes
// (for a profiler).
int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : nullptr;
    if (only != nullptr && std::strcmp(only, "base") != 0 && std::strcmp(only, "avx2") != 0 &&
        std::strcmp(only, "avx512") != 0) {
        std::fprintf(stderr, "usage: %s [base | avx2 | avx512]\n", argv[0]);
        return 2;
    }
    if (only != nullptr && ((std::strcmp(only, "avx2") == 0 && !ecgplug::platform::cpuHasAvx2()) ||
                            (std::strcmp(only, "avx512") == 0 && !ecgplug::platform::cpuHasAvx512()))) {
        std::fprintf(stderr, "this processor does not run the %s path\n", only);
        return 2;
    }
    const ecgbench::HalfRate rows = ecgbench::loadRecording(ECGPLUG_BENCH_RECORDING);
    if (rows.size() != kHalfRateRows) {
        std::fprintf(stderr, "cannot read the recording %s\n", ECGPLUG_BENCH_RECORDING);
        return 1;
    }
    Work work;
    for (int r = 0; r < kRecordsInTurn; ++r) work.records.emplace_back(ecgbench::noisyVariant(rows, r));
    work.coded = &work.records[0];
    ecgplug::decodeStages().warmCodeTables();

    std::printf("%s build, %d-bit\n", ECGPLUG_BENCH_TARGET, static_cast<int>(8 * sizeof(void*)));
    const auto wanted = [&](const char* name) { return only == nullptr || std::strcmp(only, name) == 0; };
    const int rounds = only == nullptr ? 1 : 10;
    for (int round = 0; round < rounds; ++round) {
        if (wanted("base")) report(work, LanesPath::base, "base");
        if (wanted("avx2") && ecgplug::platform::cpuHasAvx2()) report(work, LanesPath::avx2, "avx2");
        if (wanted("avx512") && ecgplug::platform::cpuHasAvx512()) report(work, LanesPath::avx512, "avx512");
    }
    return 0;
}
