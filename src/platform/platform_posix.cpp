// Linux and other POSIX systems: the C allocator and the C library.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fault_hooks.h"
#include "platform.h"

namespace ecgplug::platform {

ScratchBlock takeScratch(std::size_t size) {
    ScratchBlock block;
    if (faults::allocationShouldFail()) return block;
    void* memory = std::calloc(size == 0 ? 1 : size, 1);
    if (memory == nullptr) return block;
    block.handle = memory;
    block.bytes = static_cast<std::uint8_t*>(memory);
    faults::blockTaken();
    return block;
}

void releaseScratch(ScratchBlock& block) {
    if (block.handle == nullptr) return;
    std::free(block.handle);
    block = ScratchBlock{};
    faults::blockReleased();
}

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
