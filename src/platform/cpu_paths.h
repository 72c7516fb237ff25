// Internal: which wider instruction paths the processor offers, for the decode's
// one run-time choice. The same on both targets.
//
// Sound under threads without a lock: the compiler's runtime (libgcc) reads
// CPUID and XGETBV once, in a constructor that runs when the library is loaded,
// before a host can call an export; afterwards every query only reads what it
// stored. AVX2 and AVX-512 count only where the system also saves the wide
// registers.
#pragma once

namespace ecgplug::platform {

// True where general registers hold 64 bits (x86-64): a bit reader may then
// keep a 64-bit window; the 32-bit build reads 32-bit windows instead.
inline constexpr bool kWideRegisters = sizeof(void*) >= 8;

enum class LanesPath {
    base,  // the 8-lane helpers of lanes.h: SSE2 (or plain loops)
    avx2,  // 16 lanes of 16 bits in 256-bit registers
    avx512,  // as avx2, and the eight lead streams read side by side in 512-bit registers
};

inline bool cpuHasAvx2() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// F, CD (leading-zero counts), BW (byte shuffles), VL and VBMI2 (funnel
// shifts).
inline bool cpuHasAvx512() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi2");
#else
    return false;
#endif
}

// The widest path this processor runs.
inline LanesPath widestLanesPath() {
    if (cpuHasAvx512()) return LanesPath::avx512;
    return cpuHasAvx2() ? LanesPath::avx2 : LanesPath::base;
}

}  // namespace ecgplug::platform
