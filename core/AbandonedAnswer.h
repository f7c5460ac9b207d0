#pragma once

#include <atomic>
#include <chrono>

namespace Havena {

/// Set on each thread that answers the kernel's requests. It turns true once nobody waits for the answer any more: the
/// volume was let go while the request was still at work, and its program was told that it failed. The server calls
/// that the thread makes are then broken off, and a change that it has yet to make is not made.
inline thread_local const std::atomic<bool>* abandonedAnswer = nullptr;

/// The longest that a request of the volume waits for the server, or for another thread's call to it, however long
/// that call may take elsewhere. The server counts as having failed to answer.
inline constexpr std::chrono::milliseconds kLongestServerWait{8000};

/// Whether the thread answers the kernel's requests.
[[nodiscard]] inline bool isAnsweringTheKernel()
{
    return abandonedAnswer != nullptr;
}

[[nodiscard]] inline bool isAnswerAbandoned()
{
    return abandonedAnswer != nullptr && abandonedAnswer->load();
}

} // namespace Havena
