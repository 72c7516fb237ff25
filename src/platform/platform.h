// Internal: not part of the public interface. Everything that differs between
// Windows and Linux sits behind these functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ecgplug::platform {

// A zero-filled block from the platform's global memory.
struct ScratchBlock {
    void* handle = nullptr;     // the allocator's own handle, null when none was had
    std::uint8_t* bytes = nullptr;  // the locked block, null when none was had
};

// What a block holds when it is handed out.
enum class ScratchFill {
    zeros,  // zero-filled
    unset,  // anything (a released block's old bytes): for bytes the caller writes before it reads them
};

// Takes a block of `size` bytes (a size of 0 still gives a block), zero-filled
// unless `fill` says otherwise. On failure both fields are null.
ScratchBlock takeScratch(std::size_t size, ScratchFill fill = ScratchFill::zeros);

// Unlocks and frees a block taken by takeScratch; a block never had is ignored.
void releaseScratch(ScratchBlock& block);

// The blocks one decode takes at most, in bytes: the core's working cells,
// the reference buffer and the up-sampling's copy of it, the reference
// stream's copy and the eight lead streams' (at their longest), the beat table.
inline constexpr std::size_t kOneDecodeBlocks[] = {60000, 14402, 14402, 12000, 5000, 5000, 5000,
                                                   5000,  5000,  5000,  5000,  5000,  1028};

// True when a cache that keeps up to `blocks` blocks of at most `largestBlock`
// bytes, `bytes` in all, keeps every block of one decode.
constexpr bool keepsOneDecode(int blocks, std::size_t largestBlock, std::size_t bytes) {
    std::size_t sum = 0;
    for (const std::size_t size : kOneDecodeBlocks) {
        if (size > largestBlock) return false;
        sum += size;
    }
    return sizeof kOneDecodeBlocks / sizeof kOneDecodeBlocks[0] <= static_cast<std::size_t>(blocks) && sum <= bytes;
}

// The per-thread cache of released blocks. On Windows run by the DLL's load
// and unload entry (the loader calls it one thread at a time): started when
// the DLL is loaded, a thread's blocks freed when the thread ends, everything
// freed when the DLL is unloaded; without a start (a program linking the
// library statically) blocks are not kept. On Linux a thread-local cache
// frees itself; the library starts it when it is loaded. Either way the start
// gives the calling thread the blocks of one decode (kOneDecodeBlocks),
// zero-filled so that their pages are there, and sets up its per-thread
// state, so that the first decode finds what later ones find.
void startScratchCache();
void releaseThreadScratch();     // no-op on Linux
void stopScratchCache(bool processEnding);  // no-op on Linux

// True for the calling thread's first decode, and for one that begins more
// than kQuietGapMicroseconds after the thread's previous decode began; notes
// the time for the next. A decode that follows another closely finds the data
// that one left in the processor's caches; after a pause the host's other work
// has most likely pushed it out to memory. Without the scratch cache (a
// Windows program linking the library statically) always true.
inline constexpr std::int64_t kQuietGapMicroseconds = 1000;
bool firstDecodeInAWhile();

// Reads one byte of every 64-byte line of the library's own machine code (the
// shared library's executable segment or the DLL's code sections, as their
// headers give them, 60 to 75 KB), so that a decode after a pause
// fetches its instructions from the second-level cache, not from memory line
// by line. Does nothing where the library is linked into a larger program
// (more than kMostWarmedCodeBytes of code).
inline constexpr std::size_t kMostWarmedCodeBytes = 256 * 1024;
void warmLibraryCode();

// Bounded text copy of the Win32 lstrcpynA kind: with count >= 1, copies from
// `source` until a 0 byte or count - 1 characters, then writes a 0 byte. With
// count <= 0 nothing is read or written.
void copyTextBounded(char* destination, const char* source, std::int32_t count);

// Length of a 0-terminated text (lstrlenA).
std::int32_t textLength(const char* text);

// Formats value as by "%04d" into `out` (at least 12 bytes), 0-terminated.
// Answers the number of characters written.
std::int32_t formatFourDigits(char* out, std::int32_t value);

// Tells the user that memory ran out: a message box "not enough memory",
// caption "error", OK only, owned by the active window (standard error on Linux).
void reportOutOfMemory();

}  // namespace ecgplug::platform
