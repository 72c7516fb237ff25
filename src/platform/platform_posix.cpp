// Linux and other POSIX systems: the C allocator and the C library.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <link.h>
#include <sys/mman.h>

#include "fault_hooks.h"
#include "platform.h"

// The linker's name for this object's ELF header (the shared library's, or
// the program's where the library is linked in), from which its program
// headers tell where its code was loaded.
extern "C" const unsigned char __ehdr_start[] __attribute__((visibility("hidden")));

namespace ecgplug::platform {

namespace {

// Released blocks kept for the next call on the same thread. A decode takes
// about 400 KB; when the C allocator hands large blocks back to the system (a
// host with a fixed mmap threshold, say), every call would fault in ~100 fresh
// pages, which costs more than the decode. Kept blocks are zeroed again, over
// the bytes asked for, when they are handed out, unless the caller writes
// every byte before it reads it.
constexpr int kKeptBlocks = 16;                        // a decode holds 13 at once
constexpr std::size_t kLargestKeptBlock = 512 * 1024;  // bytes
constexpr std::size_t kKeptBytesLimit = 1024 * 1024;   // bytes per thread
static_assert(keepsOneDecode(kKeptBlocks, kLargestKeptBlock, kKeptBytesLimit));

// Every block starts with a header giving its capacity, so that a released
// block can be kept; the caller's bytes follow it, 16-byte aligned.
struct BlockHeader {
    alignas(16) std::size_t capacity;  // bytes behind the header
};

struct KeptBlocks {
    BlockHeader* blocks[kKeptBlocks];
    int count;
    std::size_t bytes;  // capacities of the kept blocks, summed
    bool decoded;              // a decode began on this thread
    std::int64_t lastDecode;   // when the last one began, in microseconds of the monotonic clock

    ~KeptBlocks() {
        for (int i = 0; i < count; ++i) std::free(blocks[i]);
    }
};

KeptBlocks& keptBlocks() {
    thread_local KeptBlocks kept{};
    return kept;
}

std::uint8_t* bytesOf(BlockHeader* header) { return reinterpret_cast<std::uint8_t*>(header + 1); }

// An encode's working block, tens of megabytes, faults in some 6000 pages of
// 4 KB as it is first written, about 4 % of the encode; in the system's large
// pages, where it offers them, a few dozen faults. Smaller blocks (a decode's)
// keep the usual pages.
constexpr std::size_t kLargePagesFrom = 16u * 1024 * 1024;  // bytes
constexpr std::uintptr_t kPageBytes = 4096;

void adviseLargePages(BlockHeader* header, std::size_t size) {
    if (size < kLargePagesFrom) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(header) + kPageBytes - 1) & ~(kPageBytes - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(bytesOf(header)) + size) & ~(kPageBytes - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint: failure is harmless
#endif
}

// The smallest kept block of at least `size` bytes, taken out of the list.
BlockHeader* takeKept(std::size_t size) {
    KeptBlocks& kept = keptBlocks();
    int best = -1;
    for (int i = 0; i < kept.count; ++i) {
        const std::size_t capacity = kept.blocks[i]->capacity;
        if (capacity >= size && (best < 0 || capacity < kept.blocks[best]->capacity)) best = i;
    }
    if (best < 0) return nullptr;
    BlockHeader* header = kept.blocks[best];
    kept.blocks[best] = kept.blocks[--kept.count];
    kept.bytes -= header->capacity;
    return header;
}

bool keep(BlockHeader* header) {
    KeptBlocks& kept = keptBlocks();
    if (kept.count == kKeptBlocks || header->capacity > kLargestKeptBlock ||
        kept.bytes + header->capacity > kKeptBytesLimit)
        return false;
    kept.blocks[kept.count++] = header;
    kept.bytes += header->capacity;
    return true;
}

}  // namespace

ScratchBlock takeScratch(std::size_t size, ScratchFill fill) {
    ScratchBlock block;
    if (faults::allocationShouldFail()) return block;
    const std::size_t wanted = size == 0 ? 1 : size;
    BlockHeader* header = takeKept(wanted);
    if (header != nullptr) {
        if (fill == ScratchFill::zeros) std::memset(bytesOf(header), 0, wanted);
    } else {
        if (wanted > SIZE_MAX - sizeof(BlockHeader)) return block;
        // Fresh pages untouched until the decode writes them: no zeroing of bytes written anyway.
        header = static_cast<BlockHeader*>(fill == ScratchFill::zeros ? std::calloc(sizeof(BlockHeader) + wanted, 1)
                                                                      : std::malloc(sizeof(BlockHeader) + wanted));
        if (header == nullptr) return block;
        header->capacity = wanted;
        adviseLargePages(header, wanted);
    }
    block.handle = header;
    block.bytes = bytesOf(header);
    faults::blockTaken();
    return block;
}

void releaseScratch(ScratchBlock& block) {
    if (block.handle == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(block.handle);
    if (!keep(header)) std::free(header);
    block = ScratchBlock{};
    faults::blockReleased();
}

void startScratchCache() {
    // The first use of a thread-local in a library loaded at run time sets
    // up the library's thread-local storage for the thread and registers the
    // cache's clean-up, together some 15 us, more than a decode's own work.
    for (const std::size_t size : kOneDecodeBlocks) {
        auto* header = static_cast<BlockHeader*>(std::calloc(sizeof(BlockHeader) + size, 1));
        if (header == nullptr) return;
        header->capacity = size;
        // calloc may hand out fresh pages untouched: write them so they are there.
        std::memset(bytesOf(header), 0, size);
        if (!keep(header)) {
            std::free(header);
            return;
        }
    }
}

bool firstDecodeInAWhile() {
    KeptBlocks& kept = keptBlocks();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t microseconds = std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
    const bool first = !kept.decoded || microseconds - kept.lastDecode > kQuietGapMicroseconds;
    kept.decoded = true;
    kept.lastDecode = microseconds;
    return first;
}

void warmLibraryCode() {
    ElfW(Ehdr) header;
    std::memcpy(&header, __ehdr_start, sizeof header);
    const auto segment = [&](int i) {
        ElfW(Phdr) entry;
        std::memcpy(&entry, __ehdr_start + header.e_phoff + std::size_t{header.e_phentsize} * static_cast<std::size_t>(i),
                    sizeof entry);
        return entry;
    };
    // Addresses in the program headers are relative to where the segment
    // holding the header (file offset 0) was loaded.
    const unsigned char* loadedAtZero = nullptr;
    for (int i = 0; i < header.e_phnum; ++i) {
        const ElfW(Phdr) entry = segment(i);
        if (entry.p_type == PT_LOAD && entry.p_offset == 0) loadedAtZero = __ehdr_start - entry.p_vaddr;
    }
    if (loadedAtZero == nullptr) return;
    unsigned sum = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        const ElfW(Phdr) entry = segment(i);
        if (entry.p_type != PT_LOAD || (entry.p_flags & PF_X) == 0 || entry.p_memsz > kMostWarmedCodeBytes) continue;
        const unsigned char* code = loadedAtZero + entry.p_vaddr;
        for (std::size_t at = 0; at < entry.p_memsz; at += 64) sum += code[at];
    }
    asm volatile("" : : "r"(sum));  // the loads are what is wanted, not the sum
}

void releaseThreadScratch() {}
void stopScratchCache(bool) {}

namespace {

// The loading thread (in practice the one that decodes first) gets its cache
// when the library is loaded, not in its first decode.
__attribute__((constructor)) void startScratchCacheAtLoad() { startScratchCache(); }

}  // namespace

}  // namespace ecgplug::platform
