/*
 * Polls a condition every two milliseconds until it holds or the time is up.
 */
#include "tests/support/Wait.h"

#include <thread>

namespace Havena::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    constexpr std::chrono::milliseconds kStep{2};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Asked before the deadline is checked, so even a zero timeout tests the condition once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kStep);
    }
    return true;
}

} // namespace Havena::test
