// 32-bit Windows: global memory, the Win32 string functions and a message box.
#include <windows.h>

#include "fault_hooks.h"
#include "platform.h"

namespace ecgplug::platform {

ScratchBlock takeScratch(std::size_t size) {
    ScratchBlock block;
    if (faults::allocationShouldFail()) return block;
    HGLOBAL handle = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size == 0 ? 1 : size);
    if (handle == nullptr) return block;
    void* memory = GlobalLock(handle);
    if (memory == nullptr) {
        GlobalFree(handle);
        return block;
    }
    block.handle = handle;
    block.bytes = static_cast<std::uint8_t*>(memory);
    faults::blockTaken();
    return block;
}

void releaseScratch(ScratchBlock& block) {
    if (block.handle == nullptr) return;
    GlobalUnlock(static_cast<HGLOBAL>(block.handle));
    GlobalFree(static_cast<HGLOBAL>(block.handle));
    block = ScratchBlock{};
    faults::blockReleased();
}

void copyTextBounded(char* destination, const char* source, std::int32_t count) {
    if (count <= 0) return;
    lstrcpynA(destination, source, count);
}

std::int32_t textLength(const char* text) { return lstrlenA(text); }

std::int32_t formatFourDigits(char* out, std::int32_t value) {
    return wsprintfA(out, "%04d", static_cast<int>(value));
}

void reportOutOfMemory() {
    if (faults::messageBoxShown()) return;
    MessageBoxA(GetActiveWindow(), "not enough memory", "error", MB_OK);
}

}  // namespace ecgplug::platform
