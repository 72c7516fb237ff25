// Fuzzing support: the input of the `calls` target, a short script of calls and
// the record they run on.
//
//   byte 0        flags: waveBlock null when its low four bits are all set
//   byte 1        number of calls, taken modulo 33
//   8 per call    see encodeCall
//   1 + D         D, then D bytes that fill the caller buffers
//   the rest      the record
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "guarded_host.h"

namespace ecgfuzz {

// How a call's buffer argument is formed.
enum class BufferMode : std::uint8_t {
    Null = 0,          // null buffer, bufferSize from the call's 16-bit size
    Sized = 1,         // a buffer of the call's 16-bit size
    Small = 2,         // a buffer of (size % 64) bytes
    LastAnswer = 3,    // a buffer of the size the previous call answered
    DecodeSize = 4,    // a buffer of 302505 bytes
    DecodeSizeLess = 5,// a buffer of 302504 bytes
    Negative = 6,      // bufferSize -(size % 256 + 1), or INT32_MIN for 255; no buffer bytes
    NullDecodeSize = 7,// null buffer, bufferSize 302505
};

struct ScriptedCall {
    Export direction = Export::Get;
    std::uint16_t code = 0;
    bool rawCode = false;          // code is used as it is, not as an index into allItemCodes
    std::uint8_t highBits = 0;     // 0: none, 1: 0x10000, 2: 0xFFFF0000 in the item argument
    std::int8_t index = 0;
    BufferMode mode = BufferMode::Null;
    std::uint16_t size = 0;
    std::uint8_t failAllocation = 0;  // 0: none, else the allocation to refuse
};

struct CallScript {
    bool waveBlock = true;
    std::vector<ScriptedCall> calls;
    Bytes writeData;
    Bytes record;
};

std::optional<CallScript> parseCallScript(std::span<const std::uint8_t> input);
Bytes serializeCallScript(const CallScript& script);

// The call as the host makes it; `lastAnswer` feeds BufferMode::LastAnswer.
Call makeCall(const ScriptedCall& scripted, std::int32_t lastAnswer);

// A scripted call of a known code (found in allItemCodes).
ScriptedCall scripted(Export direction, std::uint16_t code, BufferMode mode, std::uint16_t size = 0,
                      std::int8_t index = 0);

}  // namespace ecgfuzz
