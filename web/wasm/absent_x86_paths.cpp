// Part of the WebAssembly build only (build_wasm.sh), not of the library's
// sources: WebAssembly has no AVX2 or AVX-512, so the wave layer's files of
// those decode paths are left out of this build, and widestLanesPath() never
// picks them here (the processor checks answer false off x86). The decode's
// table of paths still names their functions; these definitions satisfy the
// linker and stop the module if the choice were ever wrong.
#include "wave/interpolate_avx512.h"
#include "wave/lead_values_avx512.h"
#include "wave/rhythm_output_avx2.h"
#include "wave/rhythm_output_avx512.h"

namespace ecgplug {

std::int32_t outputRhythmTilesAvx2(const std::int16_t*, std::int32_t, std::int16_t*, std::int32_t[12]) {
    __builtin_trap();
}

void subtractMeansAvx2(std::int16_t*, std::int32_t, const std::int16_t[12]) { __builtin_trap(); }

void interpolateReferenceAvx512(const std::int16_t*, std::int16_t*, std::int32_t) { __builtin_trap(); }

std::int32_t decodeLeadValuesAvx512(const CodedStreams&, std::int32_t, std::int16_t*, ReferenceValues*,
                                    std::int16_t*) {
    __builtin_trap();
}

void outputRhythmAvx512(const std::int16_t*, std::int32_t, std::int16_t*, RhythmMeans&) { __builtin_trap(); }

}  // namespace ecgplug
