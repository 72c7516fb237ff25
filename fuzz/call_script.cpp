/*
 * Converts between a flat byte string and a script of calls plus the record they run on. Parsing
 * reads a flags byte, a call count, eight bytes per call, a length-prefixed data block, and takes
 * what is left as the record; serializing writes the same layout back. Each scripted call stays
 * symbolic until makeCall turns it into concrete arguments, because one buffer mode depends on the
 * answer to the previous call. The decoder and encoder for a call must change together, or
 * serialized scripts parse into different calls.
 */
#include "call_script.h"

#include <algorithm>
#include <limits>

#include "ecgplug.h"

namespace ecgfuzz {

namespace {

constexpr std::size_t kCallBytes = 8;
constexpr std::size_t kMaxCalls = 32;
constexpr std::uint8_t kFaultThreshold = 224;  // fault byte values from here on refuse an allocation

std::uint16_t loadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void appendLe16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Call bytes: 0 flags (bit 0 set, bit 1 raw code, bits 2-3 high bits), 1-2 code
// or code index, 3 index, 4 buffer mode, 5-6 size, 7 allocation to refuse.
ScriptedCall decodeCall(const std::uint8_t* p) {
    ScriptedCall call;
    call.direction = (p[0] & 1) != 0 ? Export::Set : Export::Get;
    call.rawCode = (p[0] & 2) != 0;
    call.highBits = static_cast<std::uint8_t>((p[0] >> 2) & 3);
    const std::uint16_t code = loadLe16(p + 1);
    // The modulo maps any 16-bit value to a listed code, so with 10 codes a value of 23 selects
    // entry 3. Raw codes skip the table and can be unlisted.
    call.code = call.rawCode ? code : allItemCodes()[code % allItemCodes().size()];
    call.index = static_cast<std::int8_t>(p[3]);
    call.mode = static_cast<BufferMode>(p[4] % 8);
    call.size = loadLe16(p + 5);
    // Bytes 224 to 255 become 1 to 32, and anything lower becomes 0, which refuses nothing.
    call.failAllocation = p[7] >= kFaultThreshold ? static_cast<std::uint8_t>(p[7] - kFaultThreshold + 1) : 0;
    return call;
}

void encodeCall(const ScriptedCall& call, Bytes& out) {
    std::uint16_t code = call.code;
    if (!call.rawCode) {
        const auto codes = allItemCodes();
        // The position in the table is stored, not the code, so reordering allItemCodes changes
        // what existing inputs mean.
        code = static_cast<std::uint16_t>(std::find(codes.begin(), codes.end(), call.code) - codes.begin());
    }
    out.push_back(static_cast<std::uint8_t>((call.direction == Export::Set ? 1 : 0) | (call.rawCode ? 2 : 0) |
                                            (call.highBits & 3) << 2));
    appendLe16(out, code);
    out.push_back(static_cast<std::uint8_t>(call.index));
    out.push_back(static_cast<std::uint8_t>(call.mode));
    appendLe16(out, call.size);
    out.push_back(call.failAllocation == 0 ? 0 : static_cast<std::uint8_t>(kFaultThreshold + call.failAllocation - 1));
}

}  // namespace

// Returns nullopt when the input is too short for the lengths it declares. The smallest valid
// input is three bytes: flags, no calls and a zero data length.
std::optional<CallScript> parseCallScript(std::span<const std::uint8_t> input) {
    if (input.size() < 3) return std::nullopt;
    CallScript script;
    script.waveBlock = (input[0] & 0x0F) != 0x0F;
    // Gives 0 to 32 calls: a byte of 32 means 32, while 33 wraps to 0.
    const std::size_t count = input[1] % (kMaxCalls + 1);
    std::size_t at = 2;
    // The extra 1 covers the data length byte, which is read right after the calls.
    if (input.size() < at + count * kCallBytes + 1) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i, at += kCallBytes) script.calls.push_back(decodeCall(&input[at]));
    const std::size_t dataLength = input[at++];
    if (input.size() < at + dataLength) return std::nullopt;
    script.writeData.assign(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + dataLength));
    at += dataLength;
    script.record.assign(input.begin() + static_cast<long>(at), input.end());
    return script;
}

// Calls past 32 and write data past 255 bytes are dropped, and the counts written are capped
// alike, so the parser still finds the record at the right offset.
Bytes serializeCallScript(const CallScript& script) {
    Bytes out;
    out.push_back(script.waveBlock ? 0 : 0x0F);
    out.push_back(static_cast<std::uint8_t>(std::min(script.calls.size(), kMaxCalls)));
    for (std::size_t i = 0; i < script.calls.size() && i < kMaxCalls; ++i) encodeCall(script.calls[i], out);
    out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(script.writeData.size(), 255)));
    out.insert(out.end(), script.writeData.begin(),
               script.writeData.begin() + static_cast<long>(std::min<std::size_t>(script.writeData.size(), 255)));
    out.insert(out.end(), script.record.begin(), script.record.end());
    return out;
}

Call makeCall(const ScriptedCall& scripted, std::int32_t lastAnswer) {
    Call call;
    call.direction = scripted.direction;
    static constexpr std::uint32_t kHighBits[] = {0, 0x10000u, 0xFFFF0000u, 0x7FFF0000u};
    // The code fills the low 16 bits and the table the upper ones: code 0x0012 with highBits 1
    // gives 0x10012.
    call.item = scripted.code | kHighBits[scripted.highBits & 3];
    call.index = scripted.index;
    call.failAllocation = scripted.failAllocation;
    call.nullBuffer = false;
    switch (scripted.mode) {
        case BufferMode::Null:
            call.nullBuffer = true;
            call.bufferSize = scripted.size;
            break;
        case BufferMode::Sized: call.bufferSize = scripted.size; break;
        case BufferMode::Small: call.bufferSize = scripted.size % 64; break;
        // A negative answer gives size 0, and a huge one is capped at the WaveBlock size.
        case BufferMode::LastAnswer: call.bufferSize = std::clamp(lastAnswer, 0, ECGPLUG_WAVEBLOCK_SIZE); break;
        case BufferMode::DecodeSize: call.bufferSize = ECGPLUG_WAVEBLOCK_SIZE; break;
        case BufferMode::DecodeSizeLess: call.bufferSize = ECGPLUG_WAVEBLOCK_SIZE - 1; break;
        case BufferMode::Negative:
            // Adding 1 before negating keeps zero out: remainder 0 gives -1 and 254 gives -255.
            call.bufferSize = scripted.size % 256 == 255 ? std::numeric_limits<std::int32_t>::min()
                                                          : -(scripted.size % 256 + 1);
            break;
        case BufferMode::NullDecodeSize:
            call.nullBuffer = true;
            call.bufferSize = ECGPLUG_WAVEBLOCK_SIZE;
            break;
    }
    return call;
}

ScriptedCall scripted(Export direction, std::uint16_t code, BufferMode mode, std::uint16_t size, std::int8_t index) {
    ScriptedCall call;
    call.direction = direction;
    call.code = code;
    call.mode = mode;
    call.size = size;
    call.index = index;
    const auto codes = allItemCodes();
    // A code absent from the table is marked raw, since encodeCall could not find an index for it.
    call.rawCode = std::find(codes.begin(), codes.end(), code) == codes.end();
    return call;
}

}  // namespace ecgfuzz
