// Texts and the out-of-memory message through the C library, where the system
// has no calls of its own for them: Linux and WebAssembly (Windows has its own).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fault_hooks.h"
#include "platform.h"

namespace ecgplug::platform {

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
