// Fuzzing support: a host that calls the exports the way a careless but honest
// host would, with every buffer placed so that the sanitizers see any access
// outside it, and that checks after each call what must hold whatever the bytes.
//
//   RecordContext  [host's 162][waveBlock][..][recordLength][..][record][room]|end
//   caller buffer  [bufferSize bytes]|end          (no buffer for a negative size)
//   WaveBlock      [302505 bytes]|end
//
// `room` is 255 bytes for the text rewrite (efSetData 3602), which may grow the
// record, and 0 for every other call. A broken rule aborts with a message.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ecgfuzz {

using Bytes = std::vector<std::uint8_t>;

enum class Export { Get, Set };

struct Call {
    Export direction = Export::Get;
    std::uint32_t item = 0;          // passed as is: its low 16 bits are the item code
    std::int32_t index = 0;
    bool nullBuffer = true;
    std::int32_t bufferSize = 0;     // passed as is; a buffer of max(bufferSize, 0) bytes
    std::int32_t failAllocation = 0; // the scratch allocation to refuse (1-based), 0: none
};

class GuardedHost {
public:
    // A host holding `record`; with `withWaveBlock` false, waveBlock is null.
    GuardedHost(std::span<const std::uint8_t> record, bool withWaveBlock);
    ~GuardedHost();

    // Runs one call; a caller buffer is filled from `writeData` (repeated), or with
    // a pattern when that is empty. Answers the call's result.
    std::int32_t run(const Call& call, std::span<const std::uint8_t> writeData = {});

    const Bytes& record() const { return record_; }
    const std::uint8_t* waveBlock() const { return waveBlock_.get(); }
    std::int32_t lastAnswer() const { return lastAnswer_; }

private:
    void checkWaveBlockUnchanged(const char* when) const;

    Bytes record_;                      // the record as the last call left it
    std::unique_ptr<std::uint8_t[]> waveBlock_;
    Bytes waveExpected_;                // the WaveBlock as the last good decode left it
    Bytes decodedRecord_;               // the record that decode decoded
    std::int32_t lastAnswer_ = 0;
};

// Every item code that some catalogue knows, the two dispatch items, and a few
// codes that no catalogue knows.
std::span<const std::uint16_t> allItemCodes();

// Aborts with a message when `condition` is false.
void require(bool condition, const char* what);

}  // namespace ecgfuzz
