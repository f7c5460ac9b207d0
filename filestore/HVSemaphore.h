#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Havena {

/// Bounds how many server calls of one kind run at once. An abort releases everybody who waits for a slot.
class HVSemaphore {
    struct Release {
        void operator()(HVSemaphore* semaphore) const { semaphore->release(); }
    };

public:
    /// Gives its slot back when it goes; empty when none was had.
    using Slot = std::unique_ptr<HVSemaphore, Release>;

    explicit HVSemaphore(int capacity) : count(capacity) {}

    /// Waits for a slot, unless aborted.
    [[nodiscard]] Slot acquire();
    [[nodiscard]] Slot tryAcquire();

    void abort();
    /// Takes an abort back.
    void resume();

private:
    void release();

    std::mutex mutex;
    std::condition_variable cond;
    int count;            // guarded by mutex
    bool aborted = false; // guarded by mutex
};

} // namespace Havena
