/*
 * Runs one export call at a time on a freshly built RecordContext and aborts when the call breaks
 * a rule. The run method lays the stored record and a filled caller buffer at the ends of their
 * blocks, calls the export, then compares the outcome with copies taken before it. The record left
 * by one call is the input of the next, while the WaveBlock stays in place for the host's whole
 * life. Large blocks go back to a pool that all hosts share, so their contents are stale until
 * filled.
 */
#include "guarded_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ecgplug.h"
#include "platform/fault_hooks.h"
#include "support/item_codes.h"

namespace ecgfuzz {

namespace {

constexpr std::uint8_t kHostPattern = 0xA5;
constexpr std::uint8_t kRoomPattern = 0xEE;
constexpr std::uint8_t kWavePattern = 0x5C;
constexpr std::size_t kPrefixLength = 128;
constexpr std::int32_t kWaveBlockSize = ECGPLUG_WAVEBLOCK_SIZE;
constexpr std::uint8_t kDefaultFill[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
                                         'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

std::uint16_t itemCode(std::uint32_t item) { return static_cast<std::uint16_t>(item & 0xFFFFu); }

// The three letters alone are not enough: a 100-byte record that starts with HDR has no prefix to
// remove.
bool startsWithPrefix(const Bytes& record) {
    return record.size() >= kPrefixLength && record[0] == 'H' && record[1] == 'D' && record[2] == 'R';
}

// One "HDR" removal: bytes 128.. move to the front, the last 128 stay as they were.
Bytes withoutPrefix(const Bytes& record) {
    Bytes shifted = record;
    // Reading from one vector and writing to another avoids any overlap. In a 300-byte record
    // bytes 128 to 299 land on 0 to 171, and 172 to 299 keep their values; the length stays 300.
    std::copy(record.begin() + kPrefixLength, record.end(), shifted.begin());
    return shifted;
}

// A call that is not a write may change the record only by removing prefixes.
bool reachedByPrefixRemovals(const Bytes& before, const Bytes& after) {
    if (before == after) return true;
    Bytes current = before;
    // The limit ends the loop when a removal changes nothing, as with a record that is just the
    // 128 prefix bytes: it would start with HDR for ever.
    for (int removals = 0; removals <= 1024; ++removals) {
        if (current == after) return true;
        if (!startsWithPrefix(current)) return false;
        current = withoutPrefix(current);
    }
    return false;
}

std::int32_t loadInt32(const std::uint8_t* p) {
    std::int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Blocks of 64 KiB and more (the WaveBlock, decode buffers) are kept for reuse:
// taking them afresh for every call costs more than the calls themselves. A kept
// block still ends exactly where its size says.
struct KeptBlock {
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
};

std::vector<KeptBlock>& keptBlocks() {
    static std::vector<KeptBlock> kept;
    return kept;
}

std::unique_ptr<std::uint8_t[]> takeBlock(std::size_t size) {
    auto& kept = keptBlocks();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        // Only an exact size will do, since a larger block would hide an access past the end that
        // was asked for.
        if (it->size != size) continue;
        auto bytes = std::move(it->bytes);
        kept.erase(it);
        return bytes;
    }
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

void keepBlock(std::unique_ptr<std::uint8_t[]> block, std::size_t size) {
    // A block turned away here is freed when the parameter goes out of scope.
    if (block == nullptr || size < 65536) return;
    auto& kept = keptBlocks();
    // The pool holds at most four blocks; a fifth pushes out the one kept longest.
    if (kept.size() >= 4) kept.erase(kept.begin());
    kept.push_back({size, std::move(block)});
}

std::vector<std::uint16_t> collectItemCodes() {
    std::vector<std::uint16_t> codes(std::begin(ecgtest::kDispatchItems), std::end(ecgtest::kDispatchItems));
    for (ecgtest::Catalogue catalogue : {ecgtest::Catalogue::ReadCompact, ecgtest::Catalogue::ReadExtended,
                                         ecgtest::Catalogue::WriteCompact, ecgtest::Catalogue::WriteExtended}) {
        const auto items = ecgtest::catalogueItems(catalogue);
        codes.insert(codes.end(), items.begin(), items.end());
    }
    for (int unknown : {0, 1, 3000, 3008, 3013, 3742, 4999, 5002, 65535}) codes.push_back(static_cast<std::uint16_t>(unknown));
    // std::unique drops only equal neighbours, so the sort must come first; a code listed in
    // several catalogues then appears once.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

}  // namespace

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "ecgplug fuzz: broken rule: %s\n", what);
    std::abort();
}

std::span<const std::uint16_t> allItemCodes() {
    // Built on the first call and kept until the program ends, so the span handed out stays valid.
    static const std::vector<std::uint16_t> codes = collectItemCodes();
    return codes;
}

GuardedHost::GuardedHost(std::span<const std::uint8_t> record, bool withWaveBlock)
    : record_(record.begin(), record.end()) {
    if (withWaveBlock) {
        waveBlock_ = takeBlock(kWaveBlockSize);
        // A pooled block may still hold an earlier host's waves, so it is filled anew before the
        // expected copy is taken.
        std::memset(waveBlock_.get(), kWavePattern, kWaveBlockSize);
        waveExpected_.assign(waveBlock_.get(), waveBlock_.get() + kWaveBlockSize);
    }
}

GuardedHost::~GuardedHost() {
    // The run method looks at the WaveBlock only for decode calls, so a change made by another
    // call may first be noticed here. The check must come before the move, which empties
    // waveBlock_.
    checkWaveBlockUnchanged("outside a decode");
    keepBlock(std::move(waveBlock_), kWaveBlockSize);
}

void GuardedHost::checkWaveBlockUnchanged(const char* when) const {
    if (!waveBlock_) return;
    if (std::memcmp(waveBlock_.get(), waveExpected_.data(), waveExpected_.size()) == 0) return;
    std::fprintf(stderr, "ecgplug fuzz: the WaveBlock changed %s\n", when);
    std::abort();
}

std::int32_t GuardedHost::run(const Call& call, std::span<const std::uint8_t> writeData) {
    const std::uint16_t code = itemCode(call.item);
    const bool mayGrow = call.direction == Export::Set && code == ECGPLUG_ITEM_VARIABLE_TEXT;
    const std::size_t room = mayGrow ? ECGPLUG_RECORD_GROWTH : 0;
    const std::size_t length = record_.size();

    // The RecordContext with the record (and the room, if any) at its very end.
    const std::size_t contextSize = ECGPLUG_CTX_RECORD_OFFSET + length + room;
    auto context = std::make_unique_for_overwrite<std::uint8_t[]>(contextSize);
    std::memset(context.get(), kHostPattern, ECGPLUG_CTX_RECORD_OFFSET);
    std::uint8_t* block = waveBlock_.get();
    // The field follows 162 host bytes, which is no aligned place for a pointer, hence the byte
    // copy.
    std::memcpy(context.get() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
    const auto recordLength = static_cast<std::int32_t>(length);
    std::memcpy(context.get() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &recordLength, sizeof recordLength);
    std::uint8_t* recordBytes = context.get() + ECGPLUG_CTX_RECORD_OFFSET;
    // An empty vector may have a null data pointer, which memcpy does not allow even for zero
    // bytes.
    if (length != 0) std::memcpy(recordBytes, record_.data(), length);
    std::memset(recordBytes + length, kRoomPattern, room);
    Bytes contextBefore(context.get(), context.get() + ECGPLUG_CTX_RECORD_OFFSET);

    // The caller buffer, exactly as large as the host says.
    const std::size_t bufferBytes = call.bufferSize > 0 ? static_cast<std::size_t>(call.bufferSize) : 0;
    std::unique_ptr<std::uint8_t[]> buffer;
    if (!call.nullBuffer) {
        // A negative size gives a block of zero bytes and a pointer that is not null, while the
        // export still sees the negative number.
        buffer = takeBlock(bufferBytes);
        // The fallback keeps the fill non-empty; with an empty one the loop below would never
        // advance. The five bytes HELLO fill a 12-byte buffer in steps of 5, 5 and 2.
        const std::span<const std::uint8_t> fill = writeData.empty() ? std::span(kDefaultFill) : writeData;
        for (std::size_t at = 0; at < bufferBytes; at += fill.size())
            std::memcpy(&buffer[at], fill.data(), std::min(fill.size(), bufferBytes - at));
    }

    ecgplug::faults::FaultCounters& faults = ecgplug::faults::counters();
    faults = {};
    // Set after the reset, which would otherwise wipe it.
    faults.failAllocation = call.failAllocation;
    auto* ctx = reinterpret_cast<RecordContext*>(context.get());
    const efDataFunction function = call.direction == Export::Get ? efGetData : efSetData;
    const std::int32_t answer = function(ctx, call.item, call.index, buffer.get(), call.bufferSize);
    lastAnswer_ = answer;

    require(faults.blocksOpen == 0, "every scratch block is released before the call returns");
    require(call.failAllocation != 0 || faults.messageBoxes == 0,
            "no out-of-memory message while memory lasts");
    // The four bytes of recordLength are left out of this comparison, as the rewrite may change
    // them; they are judged on their own below.
    require(std::memcmp(context.get(), contextBefore.data(), ECGPLUG_CTX_RECORD_LENGTH_OFFSET) == 0 &&
                std::memcmp(context.get() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET + 4,
                            contextBefore.data() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET + 4, 4) == 0,
            "the host's own bytes and waveBlock are never written");
    const std::int32_t newLength = loadInt32(context.get() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET);
    // The length is judged before the record is copied out, because a wrong value would make that
    // copy run beyond the context block.
    if (mayGrow) {
        require(newLength >= recordLength && newLength - recordLength <= ECGPLUG_RECORD_GROWTH,
                "the text rewrite grows recordLength by at most 255");
    } else {
        require(newLength == recordLength, "only the text rewrite changes recordLength");
    }
    Bytes after(recordBytes, recordBytes + newLength);

    // Validity and decode count as reads through either export.
    const bool reads = call.direction == Export::Get || code == ECGPLUG_ITEM_VALIDITY || code == ECGPLUG_ITEM_DECODE;
    if (reads) require(reachedByPrefixRemovals(record_, after), "reads change a record only by removing prefixes");
    if (call.direction == Export::Get && !call.nullBuffer && call.bufferSize >= 0 && code != ECGPLUG_ITEM_VALIDITY)
        require(answer >= 0 && answer <= call.bufferSize, "a read answers at most the bytes the buffer holds");

    if (code == ECGPLUG_ITEM_DECODE) {
        // Only this answer with a buffer present counts as a decode. Any other outcome, a
        // null-buffer query included, must leave the WaveBlock as it was.
        if (answer == kWaveBlockSize && !call.nullBuffer) {
            require(waveBlock_ != nullptr, "no decode without a WaveBlock");
            const std::uint8_t* wave = waveBlock_.get();
            require(loadInt32(wave) == ECGPLUG_WAVE_REFERENCE_BYTES && loadInt32(wave + 4) == ECGPLUG_WAVE_REFERENCE_OFFSET,
                    "directory entry 0 after a decode");
            for (int lead = 0; lead < ECGPLUG_WAVE_LEADS; ++lead) {
                // Entries are 8 bytes, a byte count and then an offset, and follow the reference
                // entry: lead 0 is at 8, lead 1 at 16. Each rhythm run starts where the one before
                // it ends, at two bytes a sample.
                const std::uint8_t* entry = wave + 8 * (1 + lead);
                require(loadInt32(entry) == 2 * ECGPLUG_WAVE_RHYTHM_SAMPLES &&
                            loadInt32(entry + 4) == ECGPLUG_WAVE_RHYTHM_OFFSET + 2 * ECGPLUG_WAVE_RHYTHM_SAMPLES * lead,
                        "rhythm directory entries after a decode");
            }
            require(std::memcmp(wave + ECGPLUG_WAVEBLOCK_USED, waveExpected_.data() + ECGPLUG_WAVEBLOCK_USED,
                                kWaveBlockSize - ECGPLUG_WAVEBLOCK_USED) == 0,
                    "a decode leaves the WaveBlock from offset 134504 on untouched");
            // Nothing outlives a call: the same record decodes to the same block.
            if (call.failAllocation == 0 && faults.messageBoxes == 0) {
                // At this point record_ is still the record from before the call and waveExpected_
                // still the last good decode, so both may be replaced only after this test.
                if (decodedRecord_ == record_)
                    require(std::memcmp(wave, waveExpected_.data(), ECGPLUG_WAVEBLOCK_USED) == 0,
                            "the same record decodes to the same WaveBlock");
                decodedRecord_ = record_;
            } else {
                // A decode run with a refused allocation is no standard for later ones, so the
                // remembered record is dropped.
                decodedRecord_.clear();
            }
            waveExpected_.assign(wave, wave + kWaveBlockSize);
        } else {
            checkWaveBlockUnchanged("in a decode that answered no success");
        }
    }
    record_ = std::move(after);
    keepBlock(std::move(buffer), bufferBytes);
    return answer;
}

}  // namespace ecgfuzz
