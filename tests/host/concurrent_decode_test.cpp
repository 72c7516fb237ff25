// Decodes of different records on eight threads at once give exactly the
// WaveBlocks that the same decodes give one after another: the decode keeps its
// working state to itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/host_record.h"
#include "support/library.h"
#include "support/random_section.h"

namespace ecgtest {
namespace {

// Builds one record per thread, decodes them in sequence on the main thread, then lets the threads
// decode their own records at the same moment, several rounds long, and compares. The sequential
// pass comes first because its results are the expected values. A decode makes its own HostRecord
// and output buffers, so what the threads have in common is the loaded library and the records,
// which they only read.
constexpr int kDecodingThreads = 8;
constexpr int kRounds = 3;

Bytes recordFor(int thread) {
    RandomSectionSpec section;
    section.seed = static_cast<std::uint32_t>(700 + thread);
    // Thread 0 gets 4 beats and thread 7 gets 67, so the decodes differ in length as well as
    // content.
    section.beats = 4 + 9 * thread;
    section.longGroups = thread % 5;
    section.group5 = thread % 2 == 0;
    const Shape shape = thread % 2 == 0 ? Shape::Compact : Shape::Extended;
    RecordSpec spec{shape, Bytes(static_cast<std::size_t>(3 * thread), 't'), Bytes(static_cast<std::size_t>(thread), 'e')};
    if (shape == Shape::Compact) spec.extra.clear();
    spec.section = buildRandomSection(section);
    return buildRecord(spec);
}

struct Decoded {
    std::int32_t answer = 0;
    Bytes wave;
    Bytes lead;  // rhythm lead 1 as item 3701 delivers it
};

Decoded decode(const Bytes& record) {
    HostRecord host(record);
    Decoded out;
    // Bytes the decode leaves alone hold this same fill in each run, which lets whole blocks be
    // compared.
    out.wave.assign(kWaveBlockSize, 0x5C);
    host.setWaveBlock(out.wave.data());
    Bytes buffer(kWaveBlockSize);
    const LoadedLibrary& lib = releaseLibrary();
    out.answer = lib.getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, buffer.data(), kWaveBlockSize);
    out.lead.assign(2 * ECGPLUG_WAVE_RHYTHM_SAMPLES, 0);
    // Must follow the decode: this item copies from the WaveBlock the decode has filled.
    lib.getData(host.ctx(), 3701, 0, out.lead.data(), static_cast<std::int32_t>(out.lead.size()));
    return out;
}

TEST(ConcurrentDecodes, EightThreadsGiveTheSequentialWaveBlocks) {
    std::vector<Bytes> records;
    std::vector<Decoded> sequential;
    for (int t = 0; t < kDecodingThreads; ++t) {
        records.push_back(recordFor(t));
        sequential.push_back(decode(records.back()));
        ASSERT_EQ(sequential.back().answer, kWaveBlockSize) << "record " << t;
    }
    // Distinct records decode to distinct blocks, so a mix-up cannot go unseen.
    for (int t = 1; t < kDecodingThreads; ++t) ASSERT_NE(sequential[0].wave, sequential[static_cast<std::size_t>(t)].wave);

    releaseLibrary();  // loaded before the threads start
    // Sized before the threads start, so a thread appends to its own element and no lock is
    // needed.
    std::vector<std::vector<Decoded>> concurrent(kDecodingThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kDecodingThreads; ++t) {
        threads.emplace_back([&, t] {
            // A start gate: threads spin until the eighth has arrived, otherwise early ones could
            // finish before late ones exist.
            ready.fetch_add(1);
            while (ready.load() < kDecodingThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round)
                concurrent[static_cast<std::size_t>(t)].push_back(decode(records[static_cast<std::size_t>(t)]));
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (std::size_t t = 0; t < kDecodingThreads; ++t) {
        for (const Decoded& got : concurrent[t]) {
            EXPECT_EQ(got.answer, kWaveBlockSize) << "thread " << t;
            EXPECT_TRUE(got.wave == sequential[t].wave) << "thread " << t;
            EXPECT_TRUE(got.lead == sequential[t].lead) << "thread " << t;
        }
    }
}

}  // namespace
}  // namespace ecgtest
