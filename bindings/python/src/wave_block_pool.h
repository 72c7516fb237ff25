// WaveBlocks for the Python host: ECGPLUG_WAVEBLOCK_SIZE bytes each, as 16-bit
// cells (the sample areas begin at even offsets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ecgplug.h"

namespace ecgplug_python {

inline constexpr std::size_t kWaveBlockCells = (ECGPLUG_WAVEBLOCK_SIZE + 1) / 2;

// WaveBlocks of records that are gone, kept for the next record: a block that
// was written recently is in the cache and its pages are mapped, which a fresh
// 300 KB allocation is not. One per thread, the rest shared by all threads
// (hence the lock).
class WaveBlockPool {
public:
    struct Return {
        void operator()(std::int16_t* block) const { pool().give(block); }
    };
    using Block = std::unique_ptr<std::int16_t[], Return>;

    static WaveBlockPool& pool() {
        static WaveBlockPool* const instance = new WaveBlockPool;  // never destroyed: blocks outlive exit order
        return *instance;
    }

    Block take() {
        if (std::int16_t* kept = std::exchange(thisThreads().block, nullptr)) return Block(kept);
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                std::int16_t* block = free_.back();
                free_.pop_back();
                return Block(block);
            }
        }
        return Block(new std::int16_t[kWaveBlockCells]);
    }

private:
    static constexpr std::size_t kKept = 32;  // blocks, about 10 MB

    // The block a thread gave back last stays with it: the next record read
    // on that thread decodes into memory in its own core's cache, not into
    // lines another core wrote last.
    struct ThreadsBlock {
        std::int16_t* block = nullptr;
        ~ThreadsBlock() {
            if (block != nullptr) pool().giveShared(block);  // the thread ends: to the shared blocks
        }
    };
    static ThreadsBlock& thisThreads() {
        thread_local ThreadsBlock kept;
        return kept;
    }

    void give(std::int16_t* block) {
        if (ThreadsBlock& kept = thisThreads(); kept.block == nullptr) {
            kept.block = block;
            return;
        }
        giveShared(block);
    }

    void giveShared(std::int16_t* block) {
        {
            std::lock_guard lock(mutex_);
            if (free_.size() < kKept) {
                free_.push_back(block);
                return;
            }
        }
        delete[] block;
    }

    std::mutex mutex_;
    std::vector<std::int16_t*> free_;
};

}  // namespace ecgplug_python
