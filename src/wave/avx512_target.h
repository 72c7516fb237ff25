// Internal: what the decode's 512-bit functions are built for. Each carries
// ECGPLUG_AVX512 and runs only where platform::cpuHasAvx512() answers true; the
// rest of the library is built for the plain target.
#pragma once

// g++ 12's AVX-512 headers start broadcasts from an undefined register, which
// its own -Wmaybe-uninitialized then reports.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#define ECGPLUG_AVX512 __attribute__((target("avx512f,avx512bw,avx512cd,avx512vl,avx512vbmi2")))
