#pragma once

#include <chrono>

namespace Havena {

/// Lets `maxCount` events through in a window that opens with the first event after the last window's end.
/// Not thread-safe.
class RateLimit {
public:
    using Clock = std::chrono::steady_clock;

    RateLimit(int maxCount, Clock::duration window) : rateMaxCount(maxCount), rateWindow(window) {}

    [[nodiscard]] bool admits(Clock::time_point now)
    {
        if (now > rateWindowEnd) {
            rateWindowEnd = now + rateWindow;
            rateCount = 0;
        }
        if (rateCount == rateMaxCount)
            return false;
        ++rateCount;
        return true;
    }

private:
    int rateMaxCount;
    Clock::duration rateWindow;
    int rateCount = 0;
    Clock::time_point rateWindowEnd = Clock::time_point::min();
};

} // namespace Havena
