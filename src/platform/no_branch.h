// Internal: a choice made without a branch, for data that follows no pattern a
// branch predictor could learn (a mispredicted branch costs some 15 cycles and,
// in the decode, the lead streams' work in flight beside it). Compilers turn a
// plain `c ? a : b` into a branch when they guess it predictable; on x86 this
// is a conditional move.
#pragma once

#include <cstdint>

namespace ecgplug::platform {

// `a` where `bits & mask` is not 0, otherwise `b`.
inline std::uint32_t chooseWithoutBranch(std::uint32_t bits, std::uint32_t mask, std::uint32_t a, std::uint32_t b) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    std::uint32_t chosen = a;
    asm("test %2, %1\n\tcmovz %3, %0" : "+r"(chosen) : "r"(bits), "r"(mask), "r"(b) : "cc");
    return chosen;
#else
    return (bits & mask) != 0 ? a : b;
#endif
}

}  // namespace ecgplug::platform
