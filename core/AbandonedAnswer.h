#pragma once

#include <atomic>

namespace Havena {

/// Set on each thread that answers the kernel's requests. It turns true once nobody waits for the answer any more: the
/// volume was let go while the request was still at work, and its program was told that it failed. The server calls
/// that the thread makes are then broken off, and a change that it has yet to make is not made.
inline thread_local const std::atomic<bool>* abandonedAnswer = nullptr;

[[nodiscard]] inline bool isAnswerAbandoned()
{
    return abandonedAnswer != nullptr && abandonedAnswer->load();
}

} // namespace Havena
