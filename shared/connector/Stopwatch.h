#pragma once

#include <algorithm>
#include <chrono>

namespace Havena {

/// Runs from its construction. Never shows zero, so that a speed can always be worked out from it.
class Stopwatch {
public:
    [[nodiscard]] std::chrono::microseconds elapsed() const
    {
        using std::chrono::microseconds;
        return std::max(std::chrono::duration_cast<microseconds>(Clock::now() - start), microseconds{1});
    }

    [[nodiscard]] float seconds() const { return std::chrono::duration<float>(elapsed()).count(); }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
};

} // namespace Havena
