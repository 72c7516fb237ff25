#include "memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace ecgcli {

namespace {

// Each part is enough for one failure's unwinding and what follows it (the
// message, the summary, the report); several workers may fail at once, and a
// run that stops still writes its report.
constexpr std::size_t kParts = 8;
constexpr std::size_t kPartBytes = 1u << 20;

std::atomic<void*> reserve[kParts];

void spendReserve() {
    for (std::atomic<void*>& part : reserve) {
        if (void* kept = part.exchange(nullptr)) {
            std::free(kept);
            throw std::bad_alloc();
        }
    }
    // Spent already: no handler, so the allocation fails with bad_alloc as usual.
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

void keepMemoryReserve() {
    for (std::atomic<void*>& part : reserve) {
        // Large enough to be a mapping of its own, which freeing gives back whole.
        void* kept = std::malloc(kPartBytes);
        if (kept == nullptr) break;
        // Touched, so that the pages are the process's own and not only promised.
        for (std::size_t i = 0; i < kPartBytes; i += 4096) static_cast<volatile char*>(kept)[i] = 0;
        part.store(kept);
    }
    std::set_new_handler(spendReserve);
}

}  // namespace ecgcli
