// Releasing the GIL around work that needs no Python, and taking it back
// without falling asleep behind another thread of this module.
//
// A thread that finds the GIL held sleeps until the holder signals it, and
// waking a sleeping thread costs tens of microseconds (far more on a virtual
// machine), while the holder keeps the GIL for a microsecond or two: with eight
// threads reading records, the GIL then passes from sleeper to sleeper and
// the hand-overs, not the decodes, set the pace. So a thread coming back
// first waits, awake and for a short while at most, until no other thread of
// this module holds the GIL, then takes it while it is free.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace ecgplug_python {

// Seconds this thread spent with the GIL released by GilFree: what a benchmark
// subtracts from a record's time to tell the time it keeps the GIL.
inline thread_local double secondsWithoutGil = 0;

class GilFree {
public:
    GilFree() {
        saved_ = PyEval_SaveThread();
        giveTurnBack();  // once the GIL is free, not before: a thread taking it now must not find it held
        start_ = now();
    }
    GilFree(const GilFree&) = delete;
    GilFree& operator=(const GilFree&) = delete;
    ~GilFree() {
        secondsWithoutGil += static_cast<double>(now() - start_) * 1e-9;
        awaitTurn();
        PyEval_RestoreThread(saved_);
        holdTurn();
    }

private:
    // Longest a thread of this module is taken to hold the GIL once it has it
    // back (the Python between two calls); after that it is assumed to be off
    // doing other things and is no longer waited for.
    static constexpr std::int64_t kHolding = 50'000;  // ns
    static constexpr std::int64_t kLongestWait = 200'000;  // ns, then take the usual way
    static constexpr std::int64_t kSpinning = 5'000;  // ns

    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // When a thread of this module took the GIL back or claimed the turn to
    // take it (0: none holds it); each thread remembers its own claim.
    static std::atomic<std::int64_t>& turnTakenAt() {
        static std::atomic<std::int64_t> takenAt{0};
        return takenAt;
    }
    static std::int64_t& myClaim() {
        thread_local std::int64_t claim = 0;
        return claim;
    }

    static void giveTurnBack() {
        std::int64_t mine = myClaim();
        if (mine != 0) turnTakenAt().compare_exchange_strong(mine, 0);
        myClaim() = 0;
    }

    // A short wait spins; a longer one lets other threads of the machine run
    // (more threads than cores: the one that holds the GIL may need this core).
    static void pause(std::int64_t waited) {
#if defined(__x86_64__) || defined(__i386__)
        if (waited < kSpinning) {
            __builtin_ia32_pause();
            return;
        }
#endif
        std::this_thread::yield();
    }

    // Marks the GIL held by this thread from now on. A thread that slept in
    // PyEval_RestoreThread after all (a thread outside this module held the
    // GIL) may find its turn taken by others since: it holds the GIL all the
    // same, and the others must wait for it.
    static void holdTurn() {
        const std::int64_t at = now();
        turnTakenAt().store(at);
        myClaim() = at;
    }

    // Waits until no other thread of this module holds the GIL or is about to
    // take it, then claims the turn.
    static void awaitTurn() {
        const std::int64_t started = now();
        for (;;) {
            std::int64_t held = turnTakenAt().load(std::memory_order_relaxed);
            const std::int64_t at = now();
            if (held == 0 || at - held > kHolding) {
                if (turnTakenAt().compare_exchange_weak(held, at)) return;
                continue;
            }
            if (at - started > kLongestWait) return;
            pause(at - started);
        }
    }

    PyThreadState* saved_ = nullptr;
    std::int64_t start_ = 0;
};

}  // namespace ecgplug_python
