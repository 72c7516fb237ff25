// WebAssembly (the browser viewer): the C allocator and the C library of
// Emscripten. The module is built without threads, so the page's one thread is
// the only caller; its memory is one linear block that the allocator reuses, so
// released blocks are not kept here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void copyTextBounded(char* destination, const char* source, std::int32_t count) {
    if (count <= 0) return;
    std::int32_t copied = 0;
    while (copied < count - 1 && source[copied] != '\0') {
        destination[copied] = source[copied];
        ++copied;
    }
    destination[copied] = '\0';
}

std::int32_t textLength(const char* text) {
    return text == nullptr ? 0 : static_cast<std::int32_t>(std::strlen(text));
}

std::int32_t formatFourDigits(char* out, std::int32_t value) {
    return std::snprintf(out, 12, "%04d", static_cast<int>(value));
}

void reportOutOfMemory() {
    if (faults::messageBoxShown()) return;
    std::fputs("error: not enough memory\n", stderr);
}

}  // namespace ecgplug::platform
