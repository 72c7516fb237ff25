// Every item of both exports on valid records of both layouts, with and without
// an "HDR" prefix, run once to count its scratch allocations and then once with
// each of them refused in turn. What may change when memory runs out:
//   - a refused prefix removal: the message box, and that layout test answers 0;
//     the call goes on, the next test removes the prefix;
//   - the decode's last allocation (the reference up-sampling): the message box,
//     and the decode succeeds with the reference beats left at half rate;
//   - the text rewrite's last allocation (its checksum): the rewrite stands with
//     the old checksum.
// Anything else answers 0 and leaves the record, the WaveBlock and the caller's
// buffer as they were. No call leaves a scratch block open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "items/read/read_catalogue.h"
#include "items/write/write_catalogue.h"
#include "record/layout.h"
#include "support/host_record.h"
#include "support/item_codes.h"
#include "support/library.h"
#include "support/random_section.h"

namespace ecgtest {
namespace {

constexpr std::int32_t kReadBufferSize = 20000;

struct Subject {
    std::string name;
    Shape shape;
    Bytes record;
    bool prefixed;
};

struct CallSpec {
    bool set;
    std::uint16_t code;
    bool nullBuffer;
};

struct Outcome {
    std::int32_t answer = 0;
    Bytes record;
    std::int32_t recordLength = 0;
    Bytes wave;
    Bytes buffer;
    ecgplug::faults::FaultCounters counters{};
    bool hostBytesIntact = true;
};

Bytes withPrefix(const Bytes& record) {
    Bytes prefixed(128, ' ');
    std::memcpy(prefixed.data(), "HDR", 3);
    prefixed.insert(prefixed.end(), record.begin(), record.end());
    return prefixed;
}

// The record as one prefix removal leaves it: the tail moves down 128 bytes,
// the last 128 bytes stay.
Bytes withoutPrefix(const Bytes& record) {
    Bytes shifted = record;
    std::copy(record.begin() + 128, record.end(), shifted.begin());
    return shifted;
}

std::vector<Subject> subjects() {
    RandomSectionSpec section;
    section.referenceCodeBytes = 300;
    section.leadCodeBytes = 200;
    std::vector<Subject> all;
    auto add = [&](const std::string& name, RecordSpec spec, std::uint32_t seed) {
        section.seed = seed;
        spec.section = buildRandomSection(section);
        const Bytes record = buildRecord(spec);
        all.push_back({name, spec.shape, record, false});
        all.push_back({name + " with HDR", spec.shape, withPrefix(record), true});
    };
    add("Compact", {Shape::Compact, Bytes{'a', 'b', ' '}}, 41);
    add("Compact, full text", {Shape::Compact, Bytes(255, 't')}, 42);
    add("Extended", {Shape::Extended, Bytes(10, 't'), Bytes(5, 'e')}, 43);
    return all;
}

Bytes writeData() {
    Bytes data(64);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>('0' + i % 10);
    data[0] = 0xDB;  // 2011 as a host-order year
    data[1] = 0x07;
    data.back() = 0;
    return data;
}

Bytes initialBuffer(const CallSpec& call) {
    if (call.nullBuffer) return {};
    if (call.code == kDecodeItem) return Bytes(kWaveBlockSize, 0xCD);
    return call.set ? writeData() : Bytes(kReadBufferSize, 0xCD);
}

// Runs `call` on a fresh copy of the subject; `failAt` 0 refuses nothing.
Outcome runHooked(const Subject& subject, const CallSpec& call, const Bytes& waveStart, std::int32_t failAt) {
    HostRecord host(subject.record);
    Outcome out;
    out.wave = waveStart;
    out.buffer = initialBuffer(call);
    host.setWaveBlock(out.wave.data());
    const LoadedLibrary& lib = hookedLibrary();
    ecgplug::faults::FaultCounters& faults = resetFaults(failAt);
    const efDataFunction function = call.set ? lib.setData : lib.getData;
    out.answer = function(host.ctx(), call.code, 0, call.nullBuffer ? nullptr : out.buffer.data(),
                          static_cast<std::int32_t>(out.buffer.size()));
    out.counters = faults;
    out.recordLength = host.recordLength();
    out.record = host.record();
    out.hostBytesIntact = host.hostBytesIntact();
    return out;
}

// What the call does when the dispatch's own layout test could not remove the
// prefix: the Compact catalogue serves it, on the record as it still is.
Outcome runCompactCatalogue(const Subject& subject, const CallSpec& call, const Bytes& waveStart) {
    HostRecord host(subject.record);
    Outcome out;
    out.wave = waveStart;
    out.buffer = initialBuffer(call);
    host.setWaveBlock(out.wave.data());
    void* buffer = call.nullBuffer ? nullptr : out.buffer.data();
    const auto size = static_cast<std::int32_t>(out.buffer.size());
    ecgplug::RecordView view = ecgplug::viewRecord(host.ctx());
    if (call.code == kValidityItem)
        out.answer = ecgplug::isExtendedLayout(host.ctx());  // the Compact test has answered 0
    else if (call.set)
        out.answer = ecgplug::writeItem(ecgplug::items::Layout::Compact, view, call.code, 0, buffer, size);
    else
        out.answer = ecgplug::readItem(ecgplug::items::Layout::Compact, view, call.code, 0, buffer, size);
    out.recordLength = host.recordLength();
    out.record = host.record();
    return out;
}

// The decoded WaveBlock the waveform items read from (a pattern when the record
// does not decode).
Bytes decodedWave(const Subject& subject) {
    HostRecord host(subject.record);
    Bytes wave(kWaveBlockSize, 0x5C);
    host.setWaveBlock(wave.data());
    Bytes buffer(kWaveBlockSize);
    releaseLibrary().getData(host.ctx(), kDecodeItem, 0, buffer.data(), kWaveBlockSize);
    return wave;
}

std::vector<CallSpec> callsFor(const Subject& subject) {
    const bool extended = subject.shape == Shape::Extended;
    std::vector<CallSpec> calls;
    for (bool set : {false, true}) {
        const Catalogue catalogue = set ? (extended ? Catalogue::WriteExtended : Catalogue::WriteCompact)
                                        : (extended ? Catalogue::ReadExtended : Catalogue::ReadCompact);
        std::vector<std::uint16_t> codes(std::begin(kDispatchItems), std::end(kDispatchItems));
        for (std::uint16_t code : catalogueItems(catalogue)) codes.push_back(code);
        for (std::uint16_t code : codes)
            for (bool nullBuffer : {true, false}) calls.push_back({set, code, nullBuffer});
    }
    return calls;
}

std::string describe(const Subject& subject, const CallSpec& call, std::int32_t failAt) {
    return subject.name + (call.set ? ": efSetData " : ": efGetData ") + std::to_string(call.code) +
           (call.nullBuffer ? " (null buffer)" : "") + ", allocation " + std::to_string(failAt) + " refused";
}

void expectSame(const Outcome& actual, const Outcome& expected, const std::string& where) {
    EXPECT_EQ(actual.answer, expected.answer) << where;
    EXPECT_EQ(actual.recordLength, expected.recordLength) << where;
    EXPECT_TRUE(actual.record == expected.record) << where << ": record";
    EXPECT_TRUE(actual.wave == expected.wave) << where << ": WaveBlock";
    EXPECT_TRUE(actual.buffer == expected.buffer) << where << ": caller buffer";
}

// The checks for allocation `failAt` of a call whose undisturbed run is `normal`
// and made `allocations` allocations; `untouched` is the state before the call
// (for a prefixed record: after its prefix was removed).
void checkRefusal(const Subject& subject, const CallSpec& call, const Bytes& waveStart, const Outcome& normal,
                  std::int32_t allocations, std::int32_t failAt) {
    const std::string where = describe(subject, call, failAt);
    const Outcome actual = runHooked(subject, call, waveStart, failAt);
    EXPECT_EQ(actual.counters.blocksOpen, 0) << where;
    EXPECT_TRUE(actual.hostBytesIntact) << where;

    Outcome untouched;
    untouched.answer = 0;
    untouched.record = subject.prefixed ? withoutPrefix(subject.record) : subject.record;
    untouched.recordLength = static_cast<std::int32_t>(subject.record.size());
    untouched.wave = waveStart;
    untouched.buffer = initialBuffer(call);

    if (subject.prefixed && failAt == 1) {
        // The call's first layout test could not remove the prefix.
        EXPECT_EQ(actual.counters.messageBoxes, 1) << where;
        if (call.code != kDecodeItem) {
            expectSame(actual, runCompactCatalogue(subject, call, waveStart), where);
        } else if (call.nullBuffer || subject.shape == Shape::Extended) {
            // The decode's Compact test answered 0; the Extended one found the
            // section (or a size was asked for): as if nothing had happened.
            expectSame(actual, normal, where);
        } else {
            expectSame(actual, untouched, where);  // the section was not found
        }
        return;
    }

    const std::int32_t own = subject.prefixed ? failAt - 1 : failAt;  // counted within the item itself
    const std::int32_t ownTotal = subject.prefixed ? allocations - 1 : allocations;
    if (call.code == kDecodeItem && own == ownTotal) {
        // The reference up-sampling: the decode goes on at half rate.
        EXPECT_EQ(actual.counters.messageBoxes, 1) << where;
        EXPECT_EQ(actual.answer, kWaveBlockSize) << where;
        EXPECT_TRUE(actual.record == untouched.record) << where << ": record";
        const auto span = [](const Bytes& wave, std::size_t from, std::size_t to) {
            return Bytes(wave.begin() + static_cast<long>(from), wave.begin() + static_cast<long>(to));
        };
        // Directory and rhythm as in a full decode; samples 2400 to 4799 stay 0.
        EXPECT_TRUE(span(actual.wave, 0, 104) == span(normal.wave, 0, 104)) << where;
        EXPECT_TRUE(span(actual.wave, ECGPLUG_WAVE_RHYTHM_OFFSET, actual.wave.size()) ==
                    span(normal.wave, ECGPLUG_WAVE_RHYTHM_OFFSET, normal.wave.size()))
            << where;
        EXPECT_TRUE(span(actual.wave, 104 + 2 * 2400, 104 + 2 * 4800) == Bytes(2 * 2400, 0)) << where;
        EXPECT_FALSE(span(actual.wave, 104, 104 + 2 * 2400) == span(normal.wave, 104, 104 + 2 * 2400))
            << where << ": the reference beats should be at half rate";
        return;
    }
    EXPECT_EQ(actual.counters.messageBoxes, 0) << where;
    if (call.set && call.code == ECGPLUG_ITEM_VARIABLE_TEXT && own == ownTotal) {
        // The checksum after the rewrite: the rewrite stands, the checksum is stale.
        Outcome expected = normal;
        expected.record[20] = untouched.record[20];
        expected.record[21] = untouched.record[21];
        expectSame(actual, expected, where);
        return;
    }
    expectSame(actual, untouched, where);
}

TEST(FaultInjection, EveryItemWithEachScratchAllocationRefused) {
    int refusals = 0;
    int decodeRefusals = 0;
    for (const Subject& subject : subjects()) {
        const Bytes waveStart = decodedWave(subject);
        for (const CallSpec& call : callsFor(subject)) {
            const Outcome normal = runHooked(subject, call, waveStart, 0);
            const std::string where = describe(subject, call, 0);
            ASSERT_EQ(normal.counters.blocksOpen, 0) << where;
            ASSERT_EQ(normal.counters.messageBoxes, 0) << where;
            const std::int32_t allocations = normal.counters.allocations;
            for (std::int32_t failAt = 1; failAt <= allocations; ++failAt) {
                checkRefusal(subject, call, waveStart, normal, allocations, failAt);
                ++refusals;
                if (call.code == kDecodeItem) ++decodeRefusals;
                if (HasFailure()) return;  // the first broken case says what went wrong
            }
        }
    }
    // Prefix removals, checksums, rewrites and decodes all take memory: a walk
    // that refused nothing would prove nothing.
    EXPECT_GT(refusals, 500);
    EXPECT_GT(decodeRefusals, 40);
}

}  // namespace
}  // namespace ecgtest
