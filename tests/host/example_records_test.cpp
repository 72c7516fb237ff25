// The sample records of examples/: each one is valid, carries its fields, and
// decodes through item 3836 to exactly the WaveBlock whose digests are
// committed beside it. A change in the decode shows here first.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_record.h"
#include "support/library.h"

namespace ecgtest {
namespace {

const std::string kExamples = std::string(ECGPLUG_SOURCE_DIR) + "/examples/";
constexpr int kDigests = ECGPLUG_WAVE_LEADS + 1;  // twelve rhythm leads, the reference area

// One row of the digest file: a record's file name, then its digests in hexadecimal. Index 0 to
// ECGPLUG_WAVE_LEADS - 1 is the lead of that number, and the last index, ECGPLUG_WAVE_LEADS, is
// the reference area.
struct Expected {
    std::string file;
    std::uint64_t digests[kDigests];
};

// A file that cannot be opened yields an empty list, which the test's count of ten turns into a
// failure.
std::vector<Expected> committedDigests() {
    std::ifstream in(kExamples + "waveblock-digests.txt");
    std::vector<Expected> expected;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Expected e{};
        words >> e.file;
        for (std::uint64_t& d : e.digests) words >> std::hex >> d;
        // A row with a missing or malformed digest leaves the stream failed and is dropped, so it
        // shows up as a wrong row count.
        if (words) expected.push_back(e);
    }
    return expected;
}

// Binary mode keeps line-end bytes as they are on Windows. A file that cannot be opened gives
// empty Bytes, which the caller's size check stops.
Bytes readRecord(const std::string& file) {
    std::ifstream in(kExamples + file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 64-bit FNV-1a: the xor comes before the multiplication, and the product wraps modulo 2^64, which
// unsigned arithmetic defines.
std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The spare zero byte ends the string even when the item fills all `size` bytes. The text is cut
// at its first zero, and the call's answer is not looked at.
std::string readText(HostRecord& host, std::uint32_t item, std::int32_t size) {
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 0);
    releaseLibrary().getData(host.ctx(), item, 0, buffer.data(), size);
    return std::string(buffer.data());
}

TEST(ExampleRecords, DecodeToTheCommittedWaveBlocks) {
    const std::vector<Expected> expected = committedDigests();
    ASSERT_EQ(expected.size(), 10u) << "five recordings in two layouts, listed in " << kExamples;
    std::map<std::string, std::vector<std::uint8_t>> blocks;  // by recording: both layouts decode alike
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        const Bytes record = readRecord(e.file);
        ASSERT_GT(record.size(), 336u);
        HostRecord host(record);
        std::vector<std::uint8_t> block(ECGPLUG_WAVEBLOCK_SIZE, 0);
        host.setWaveBlock(block.data());
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0), 1);
        ASSERT_EQ(releaseLibrary().getData(host.ctx(), ECGPLUG_ITEM_DECODE, 0, block.data(), ECGPLUG_WAVEBLOCK_SIZE),
                  ECGPLUG_WAVEBLOCK_SIZE);
        for (int lead = 0; lead < ECGPLUG_WAVE_LEADS; ++lead) {
            // Leads lie back to back at two bytes a sample: lead 2 starts 4 *
            // ECGPLUG_WAVE_RHYTHM_SAMPLES bytes after the rhythm offset.
            const std::size_t offset =
                ECGPLUG_WAVE_RHYTHM_OFFSET + 2u * ECGPLUG_WAVE_RHYTHM_SAMPLES * static_cast<std::size_t>(lead);
            EXPECT_EQ(fnv1a(block.data() + offset, 2 * ECGPLUG_WAVE_RHYTHM_SAMPLES), e.digests[lead]) << "lead " << lead;
        }
        EXPECT_EQ(fnv1a(block.data() + ECGPLUG_WAVE_REFERENCE_OFFSET, ECGPLUG_WAVE_REFERENCE_BYTES),
                  e.digests[ECGPLUG_WAVE_LEADS])
            << "reference beats";

        // The fields the sample records carry: the recording's name as the id,
        // a de-identified label, the source and licence in the variable text.
        const std::string name = e.file.substr(0, e.file.find('-'));
        EXPECT_EQ(readText(host, 3001, 13), name);
        EXPECT_EQ(readText(host, 3470, 41), "DEIDENTIFIED " + name);
        EXPECT_NE(readText(host, 3602, 256).find("CC BY 4.0"), std::string::npos);
        std::uint8_t date[8] = {};
        EXPECT_EQ(releaseLibrary().getData(host.ctx(), 3009, 0, date, 8), 8);
        // The year is stored low byte first: E4 07 reads as 0xE4 + 0x700 = 2020.
        EXPECT_GE(date[0] | (date[1] << 8), 2020);

        block.resize(ECGPLUG_WAVEBLOCK_USED);
        // emplace keeps the block already stored under a name, so the second layout of a recording
        // is compared with the first one decoded.
        const auto [other, first] = blocks.emplace(name, block);
        if (!first) {
            EXPECT_TRUE(other->second == block) << "the two layouts of " << name;
        }
    }
    EXPECT_EQ(blocks.size(), 5u);
}

}  // namespace
}  // namespace ecgtest
