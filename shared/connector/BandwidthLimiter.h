#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Havena {

struct Patience;

/// A token bucket for each direction, shared by all transfers. Nothing sets a limit, so both stay unlimited and the
/// thread that would refill the budgets is never started. Whatever sets a limit one day must start that thread first,
/// or the reservations wait for ever.
class BandwidthLimiter {
public:
    static constexpr std::int64_t kUnlimited = -1;

    static BandwidthLimiter& getBWLimiterInstance();
    ~BandwidthLimiter();

    [[nodiscard]] bool limitsDownloads() const { return download.isLimited(); }

    /// Waits for budget and grants between 1 and `bytes` bytes; all of them without a limit.
    /// Throws when the transfer is aborted or cancelled meanwhile.
    std::int64_t reserveBW_upload(std::int64_t bytes, const Patience& patience);
    std::int64_t reserveBW_download(std::int64_t bytes, const Patience& patience);

private:
    class Bucket {
    public:
        [[nodiscard]] bool isLimited() const;
        /// What is left of the last interval is not carried forward.
        void refill();
        std::int64_t reserve(const char* caller, std::int64_t bytes, const Patience& patience);

    private:
        mutable std::mutex mutex;
        std::condition_variable available;
        std::int64_t limit = kUnlimited; // guarded by mutex
        std::int64_t budget = 0;         // guarded by mutex
    };

    void run();

    Bucket upload;
    Bucket download;

    std::mutex threadMutex;
    std::condition_variable stopSignal;
    bool stopRequested = false; // guarded by threadMutex
    std::thread thread;         // guarded by threadMutex
};

} // namespace Havena
