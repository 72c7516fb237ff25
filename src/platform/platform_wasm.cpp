// WebAssembly (the browser viewer): the C allocator and the C library of
// Emscripten. The module is built without threads, so the page's one thread is
// the only caller; its memory is one linear block that the allocator reuses, so
// released blocks are not kept here.
#include <cstdint>
#include <cstdlib>

#include <emscripten.h>

#include "fault_hooks.h"
#include "platform.h"

namespace ecgplug::platform {

ScratchBlock takeScratch(std::size_t size, ScratchFill fill) {
    ScratchBlock block;
    if (faults::allocationShouldFail()) return block;
    const std::size_t wanted = size == 0 ? 1 : size;
    void* bytes = fill == ScratchFill::zeros ? std::calloc(wanted, 1) : std::malloc(wanted);
    if (bytes == nullptr) return block;
    block.handle = bytes;
    block.bytes = static_cast<std::uint8_t*>(bytes);
    faults::blockTaken();
    return block;
}

void releaseScratch(ScratchBlock& block) {
    if (block.handle == nullptr) return;
    std::free(block.handle);
    block = ScratchBlock{};
    faults::blockReleased();
}

void startScratchCache() {}
void releaseThreadScratch() {}
void stopScratchCache(bool) {}

bool firstDecodeInAWhile() {
    // One thread only (see above): the time of the last decode may live in the module.
    static bool decoded = false;
    static double lastDecodeMicroseconds = 0.0;
    const double now = emscripten_get_now() * 1000.0;
    const bool first = !decoded || now - lastDecodeMicroseconds > static_cast<double>(kQuietGapMicroseconds);
    decoded = true;
    lastDecodeMicroseconds = now;
    return first;
}

// The engine compiles the module's code into its own memory, out of reach.
void warmLibraryCode() {}

}  // namespace ecgplug::platform
