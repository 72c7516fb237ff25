// 32-bit Windows: global memory, the Win32 string functions and a message box.
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "fault_hooks.h"
#include "platform.h"

namespace ecgplug::platform {

#if defined(__i386__) || defined(_M_IX86)
// The 32-bit DLL is built for SSE2 (CMakeLists.txt): without it the decode would
// take the plain 8-lane loops and quietly lose most of its speed.
#if defined(__SSE2__)
inline constexpr bool kBuiltForSse2 = true;
#else
inline constexpr bool kBuiltForSse2 = false;
#endif
static_assert(kBuiltForSse2, "the 32-bit Windows build must be compiled with -msse2");
#endif

namespace {

// Released blocks kept for the next call on the same thread, as on Linux. A
// decode takes about 100 KB; the heap hands large freed blocks back to the
// system, so without them every call faults in fresh zero pages, which costs
// more than the decode. Kept blocks live in a heap of the DLL's own, made at
// load and destroyed at unload, so that the blocks of threads still running
// when the host unloads the DLL go too; a thread's blocks go when it ends.
constexpr int kKeptBlocks = 16;                        // a decode holds 13 at once
constexpr SIZE_T kLargestKeptBlock = 512 * 1024;       // bytes
constexpr SIZE_T kKeptBytesLimit = 1024 * 1024;        // bytes per thread
constexpr SIZE_T kFirstCallBytes = 192 * 1024;         // committed when the heap is made
static_assert(keepsOneDecode(kKeptBlocks, kLargestKeptBlock, kKeptBytesLimit));

struct KeptBlocks {
    void* blocks[kKeptBlocks];
    SIZE_T capacities[kKeptBlocks];  // bytes of each
    int count;
    SIZE_T bytes;  // capacities summed
    bool decoded;         // a decode began on this thread
    LONGLONG lastDecode;  // when the last one began, in performance counter ticks
};

// Written only by the load and unload entry, which the loader runs one thread
// at a time and never while a call of the DLL runs on another thread (a host
// does not unload a library it is calling); read by every call. Null heap:
// no cache (before the load entry ran, or in a program without one).
struct ScratchCache {
    HANDLE heap;
    DWORD slot;             // thread-local slot holding each thread's KeptBlocks
    LONGLONG quietTicks;    // kQuietGapMicroseconds in performance counter ticks
};
ScratchCache cache{nullptr, TLS_OUT_OF_INDEXES, 0};

KeptBlocks* keptBlocks(bool make) {
    auto* kept = static_cast<KeptBlocks*>(TlsGetValue(cache.slot));
    if (kept == nullptr && make) {
        kept = static_cast<KeptBlocks*>(HeapAlloc(cache.heap, HEAP_ZERO_MEMORY, sizeof(KeptBlocks)));
        if (kept != nullptr && !TlsSetValue(cache.slot, kept)) {
            HeapFree(cache.heap, 0, kept);
            kept = nullptr;
        }
    }
    return kept;
}

// The smallest kept block of at least `size` bytes, taken out of the list.
void* takeKept(SIZE_T size) {
    KeptBlocks* kept = keptBlocks(false);
    if (kept == nullptr) return nullptr;
    int best = -1;
    for (int i = 0; i < kept->count; ++i) {
        const SIZE_T capacity = kept->capacities[i];
        if (capacity >= size && (best < 0 || capacity < kept->capacities[best])) best = i;
    }
    if (best < 0) return nullptr;
    void* block = kept->blocks[best];
    kept->bytes -= kept->capacities[best];
    --kept->count;
    kept->blocks[best] = kept->blocks[kept->count];
    kept->capacities[best] = kept->capacities[kept->count];
    return block;
}

bool keep(void* block) {
    KeptBlocks* kept = keptBlocks(true);
    if (kept == nullptr) return false;
    const SIZE_T capacity = HeapSize(cache.heap, 0, block);
    if (capacity == static_cast<SIZE_T>(-1) || kept->count == kKeptBlocks || capacity > kLargestKeptBlock ||
        kept->bytes + capacity > kKeptBytesLimit)
        return false;
    kept->blocks[kept->count] = block;
    kept->capacities[kept->count] = capacity;
    ++kept->count;
    kept->bytes += capacity;
    return true;
}

ScratchBlock takeCached(SIZE_T size, ScratchFill fill) {
    ScratchBlock block;
    void* memory = takeKept(size);
    if (memory != nullptr) {
        if (fill == ScratchFill::zeros) std::memset(memory, 0, size);
    } else {
        memory = HeapAlloc(cache.heap, fill == ScratchFill::zeros ? HEAP_ZERO_MEMORY : 0, size);
        if (memory == nullptr) return block;
    }
    block.handle = memory;
    block.bytes = static_cast<std::uint8_t*>(memory);
    return block;
}

ScratchBlock takeGlobal(SIZE_T size) {
    ScratchBlock block;
    HGLOBAL handle = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
    if (handle == nullptr) return block;
    void* memory = GlobalLock(handle);
    if (memory == nullptr) {
        GlobalFree(handle);
        return block;
    }
    block.handle = handle;
    block.bytes = static_cast<std::uint8_t*>(memory);
    return block;
}

}  // namespace

void startScratchCache() {
    if (cache.heap != nullptr) return;
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) return;
    HANDLE heap = HeapCreate(0, kFirstCallBytes, 0);
    if (heap == nullptr) {
        TlsFree(slot);
        return;
    }
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);  // never fails from Windows XP on
    cache = ScratchCache{heap, slot, frequency.QuadPart * kQuietGapMicroseconds / 1000000};
    // The first decode would otherwise meet an empty cache and a heap that
    // grows page by page as it takes its blocks, each page committed and
    // faulted in when first touched. The loading thread (in practice the one
    // that decodes) gets the blocks of one decode now, zero-filled and so
    // touched.
    for (const SIZE_T size : kOneDecodeBlocks) {
        void* block = HeapAlloc(heap, HEAP_ZERO_MEMORY, size);
        if (block == nullptr) break;
        if (!keep(block)) {
            HeapFree(heap, 0, block);
            break;
        }
    }
}

void releaseThreadScratch() {
    if (cache.heap == nullptr) return;
    KeptBlocks* kept = keptBlocks(false);
    if (kept == nullptr) return;
    for (int i = 0; i < kept->count; ++i) HeapFree(cache.heap, 0, kept->blocks[i]);
    HeapFree(cache.heap, 0, kept);
    TlsSetValue(cache.slot, nullptr);
}

void stopScratchCache(bool processEnding) {
    if (cache.heap == nullptr) return;
    // When the process ends the system takes the memory back, and other threads
    // may have been stopped anywhere: leave the heap alone then.
    if (!processEnding) {
        HeapDestroy(cache.heap);
        TlsFree(cache.slot);
    }
    cache = ScratchCache{nullptr, TLS_OUT_OF_INDEXES, 0};
}

// The linker's name for the start of this module's image (the DLL's, or the
// program's where the library is linked in).
extern "C" const unsigned char __ImageBase[];

void warmLibraryCode() {
    LONG headersAt = 0;
    std::memcpy(&headersAt, __ImageBase + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof headersAt);
    IMAGE_NT_HEADERS headers;
    std::memcpy(&headers, __ImageBase + headersAt, sizeof headers);
    if (headers.OptionalHeader.SizeOfCode > kMostWarmedCodeBytes) return;
    // The section table follows the optional header; each code section is
    // read over its size in memory.
    const std::size_t sectionsAt = static_cast<std::size_t>(headersAt) + offsetof(IMAGE_NT_HEADERS, OptionalHeader) +
                                   headers.FileHeader.SizeOfOptionalHeader;
    unsigned sum = 0;
    for (WORD i = 0; i < headers.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        std::memcpy(&section, __ImageBase + sectionsAt + sizeof section * i, sizeof section);
        if ((section.Characteristics & IMAGE_SCN_CNT_CODE) == 0) continue;
        const unsigned char* code = __ImageBase + section.VirtualAddress;
        for (std::size_t at = 0; at < section.Misc.VirtualSize; at += 64) sum += code[at];
    }
    asm volatile("" : : "r"(sum));  // the loads are what is wanted, not the sum
}

bool firstDecodeInAWhile() {
    if (cache.heap == nullptr) return true;
    KeptBlocks* kept = keptBlocks(true);
    if (kept == nullptr) return true;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const bool first = !kept->decoded || now.QuadPart - kept->lastDecode > cache.quietTicks;
    kept->decoded = true;
    kept->lastDecode = now.QuadPart;
    return first;
}

ScratchBlock takeScratch(std::size_t size, ScratchFill fill) {
    if (faults::allocationShouldFail()) return ScratchBlock{};
    const SIZE_T wanted = size == 0 ? 1 : size;
    ScratchBlock block = cache.heap != nullptr ? takeCached(wanted, fill) : takeGlobal(wanted);
    if (block.bytes != nullptr) faults::blockTaken();
    return block;
}

void releaseScratch(ScratchBlock& block) {
    if (block.handle == nullptr) return;
    if (cache.heap != nullptr) {
        if (!keep(block.handle)) HeapFree(cache.heap, 0, block.handle);
    } else {
        GlobalUnlock(static_cast<HGLOBAL>(block.handle));
        GlobalFree(static_cast<HGLOBAL>(block.handle));
    }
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
