#include "shared/connector/BandwidthLimiter.h"

#include "core/Log.h"
#include "shared/connector/Connection.h"

#include <algorithm>

namespace Havena {

namespace {

constexpr std::chrono::seconds kRefillInterval{1};

} // namespace

BandwidthLimiter& BandwidthLimiter::getBWLimiterInstance()
{
    static BandwidthLimiter limiter;
    return limiter;
}

BandwidthLimiter::~BandwidthLimiter()
{
    cbfsLog.trace("~BandwidthLimiter", "Stopping BandwidthLimiter thread");
    if (!thread.joinable())
        return;
    {
        const std::lock_guard lock(threadMutex);
        stopRequested = true;
    }
    stopSignal.notify_one();
    thread.join();
}

std::int64_t BandwidthLimiter::reserveBW_upload(std::int64_t bytes, const Patience& patience)
{
    return upload.reserve(__func__, bytes, patience);
}

std::int64_t BandwidthLimiter::reserveBW_download(std::int64_t bytes, const Patience& patience)
{
    return download.reserve(__func__, bytes, patience);
}

void BandwidthLimiter::run()
{
    cbfsLog.trace(__func__, "Starting BandwidthLimiter thread");
    std::unique_lock lock(threadMutex);
    while (!stopSignal.wait_for(lock, kRefillInterval, [this] { return stopRequested; })) {
        upload.refill();
        download.refill();
    }
    cbfsLog.trace(__func__, ": BandwidthLimiter worker thread exited");
}

bool BandwidthLimiter::Bucket::isLimited() const
{
    const std::lock_guard lock(mutex);
    return limit != kUnlimited;
}

void BandwidthLimiter::Bucket::refill()
{
    const std::lock_guard lock(mutex);
    budget = limit == kUnlimited ? 0 : limit * kRefillInterval.count();
    available.notify_one();
}

std::int64_t BandwidthLimiter::Bucket::reserve(const char* caller, std::int64_t bytes, const Patience& patience)
{
    std::unique_lock lock(mutex);
    while (limit != kUnlimited && budget == 0) {
        patience.requireStillWanted();
        available.wait_for(lock, Patience::kCheckInterval);
    }
    if (limit == kUnlimited)
        return bytes;

    const auto grant = std::min(bytes, budget);
    budget -= grant;
    if (budget > 0) {
        cbfsLog.trace(caller, " : signalling other thread(s) that BW is available");
        available.notify_one();
    }
    cbfsLog.trace(caller, ": ", grant, " bytes returned ");
    return grant;
}

} // namespace Havena
