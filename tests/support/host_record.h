// Test support: a RecordContext laid out as a host lays it out, holding one record
// with room to grow. The host's own bytes carry a pattern that tests check.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ecgplug.h"
#include "record_builder.h"

namespace ecgtest {

constexpr std::int32_t kWaveBlockSize = ECGPLUG_WAVEBLOCK_SIZE;

class HostRecord {
public:
    // `room` bytes of growth space behind the record hold `roomFill`.
    explicit HostRecord(const Bytes& record, std::size_t room = ECGPLUG_RECORD_GROWTH,
                        std::uint8_t roomFill = 0xEE)
        : memory_(ECGPLUG_CTX_RECORD_OFFSET + record.size() + room, roomFill) {
        for (std::size_t i = 0; i < ECGPLUG_CTX_RECORD_OFFSET; ++i) memory_[i] = kHostPattern;
        std::copy(record.begin(), record.end(), memory_.begin() + ECGPLUG_CTX_RECORD_OFFSET);
        setRecordLength(static_cast<std::int32_t>(record.size()));
        setWaveBlock(nullptr);
    }

    RecordContext* ctx() { return reinterpret_cast<RecordContext*>(memory_.data()); }
    std::uint8_t* bytes() { return memory_.data() + ECGPLUG_CTX_RECORD_OFFSET; }

    std::int32_t recordLength() const {
        std::int32_t length;
        std::memcpy(&length, memory_.data() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, sizeof length);
        return length;
    }
    void setRecordLength(std::int32_t length) {
        std::memcpy(memory_.data() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &length, sizeof length);
    }
    void setWaveBlock(void* block) {
        std::memcpy(memory_.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
    }

    // The first `count` record bytes (recordLength bytes by default).
    Bytes record(std::size_t count = 0) const {
        const std::size_t n = count != 0 ? count : static_cast<std::size_t>(recordLength());
        auto first = memory_.begin() + ECGPLUG_CTX_RECORD_OFFSET;
        return Bytes(first, first + static_cast<long>(n));
    }

    // True when the host's own bytes (all but waveBlock and recordLength) are intact.
    bool hostBytesIntact() const {
        for (std::size_t i = 0; i < ECGPLUG_CTX_WAVEBLOCK_OFFSET; ++i)
            if (memory_[i] != kHostPattern) return false;
        for (std::size_t i = ECGPLUG_CTX_RECORD_LENGTH_OFFSET + 4; i < ECGPLUG_CTX_RECORD_OFFSET; ++i)
            if (memory_[i] != kHostPattern) return false;
        return true;
    }

private:
    static constexpr std::uint8_t kHostPattern = 0xA5;
    std::vector<std::uint8_t> memory_;
};

}  // namespace ecgtest
