/*
 * Builds the memory block that a host hands to the library, then asks the library about it through
 * efGetData and efSetData. placeRecord comes first: the other functions work on the context it
 * lays out, and its WaveBlock pointer stays null until decodeWaveforms makes the block. The
 * context holds the raw address of waveBlock's storage, so the two vectors must change together.
 */
#include "host/host_record.h"

#include <algorithm>
#include <cstring>

namespace ecgplug::host {

void placeRecord(HostRecord& record, std::span<const std::uint8_t> bytes) {
    // Only the host's own bytes and the room behind the record need zeros.
    record.context.resize(ECGPLUG_CTX_RECORD_OFFSET + bytes.size() + ECGPLUG_RECORD_GROWTH);
    // resize keeps what a reused vector held, so an earlier record's pointer and length would
    // survive here. This must run before those two fields are written. For 1000 record bytes the
    // context is 178 + 1000 + 255 = 1433 bytes, and the growth room starts at 1178.
    std::fill_n(record.context.begin(), ECGPLUG_CTX_RECORD_OFFSET, 0);
    std::copy(bytes.begin(), bytes.end(), record.context.begin() + ECGPLUG_CTX_RECORD_OFFSET);
    std::fill(record.context.begin() + static_cast<std::ptrdiff_t>(ECGPLUG_CTX_RECORD_OFFSET + bytes.size()),
              record.context.end(), 0);
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::memcpy(record.context.data() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &length, sizeof length);

    // An empty waveBlock makes the next decodeWaveforms set up a zeroed block and store its
    // address again.
    record.waveBlock.clear();
    std::uint8_t* none = nullptr;
    std::memcpy(record.context.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &none, sizeof none);
}

RecordContext* contextOf(HostRecord& record) {
    return reinterpret_cast<RecordContext*>(record.context.data());
}

std::int32_t recordLength(const HostRecord& record) {
    std::int32_t length = 0;
    if (record.context.size() >= ECGPLUG_CTX_RECORD_OFFSET)
        std::memcpy(&length, record.context.data() + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, sizeof length);
    return length;
}

std::span<const std::uint8_t> heldBytes(const HostRecord& record) {
    if (record.context.size() < ECGPLUG_CTX_RECORD_OFFSET) return {};
    const std::size_t room = record.context.size() - ECGPLUG_CTX_RECORD_OFFSET;
    const std::int32_t length = recordLength(record);
    // The length field may have changed since placeRecord, so it is held to the bytes present:
    // with 1255 bytes behind the offset, 2000 gives 1255 and a negative length gives 0.
    const std::size_t held = length < 0 ? 0 : std::min(room, static_cast<std::size_t>(length));
    return {record.context.data() + ECGPLUG_CTX_RECORD_OFFSET, held};
}

bool isValidRecord(HostRecord& record) {
    return efGetData(contextOf(record), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0) == 1;
}

std::optional<std::vector<std::uint8_t>> readItem(HostRecord& record, std::uint16_t code, std::int32_t index,
                                                  std::int32_t extraBytes, std::int32_t* answered) {
    const std::int32_t size = efGetData(contextOf(record), code, index, nullptr, 0);
    if (size <= 0) return std::nullopt;
    // A size of 12 with 4 extra bytes makes a zeroed 16-byte buffer, and the read below is told
    // 16.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size) + static_cast<std::size_t>(extraBytes), 0);
    const std::int32_t result =
        efGetData(contextOf(record), code, index, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    if (result <= 0) return std::nullopt;
    if (answered != nullptr) *answered = result;
    return buffer;
}

std::int32_t writeItem(HostRecord& record, std::uint16_t code, std::span<const std::uint8_t> value) {
    // The library never writes through the source buffer; the export is not const.
    std::vector<std::uint8_t> buffer(value.begin(), value.end());
    return efSetData(contextOf(record), code, 0, buffer.empty() ? nullptr : buffer.data(),
                     static_cast<std::int32_t>(buffer.size()));
}

bool decodeWaveforms(HostRecord& record) {
    // Later decodes reuse the block as it is; the address has to be in the context before the
    // library is called.
    if (record.waveBlock.size() != ECGPLUG_WAVEBLOCK_SIZE) {
        record.waveBlock.assign(ECGPLUG_WAVEBLOCK_SIZE, 0);
        std::uint8_t* block = record.waveBlock.data();
        std::memcpy(record.context.data() + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
    }
    return efGetData(contextOf(record), ECGPLUG_ITEM_DECODE, 0, record.waveBlock.data(),
                     static_cast<std::int32_t>(record.waveBlock.size())) == ECGPLUG_WAVEBLOCK_SIZE;
}

bool updateChecksum(HostRecord& record) {
    return efSetData(contextOf(record), ECGPLUG_ITEM_CHECKSUM, 0, nullptr, 0) == 1;
}

}  // namespace ecgplug::host
