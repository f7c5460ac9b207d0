#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>

// What all parts of the file store share: its locks and the shape of its answers.
//
// Lock order: a file's `contentMutex`, then `namesMutex`, then `modelMutex`, then any leaf (the mutexes of the download
// queue, the lock table, the notifier and the session). None of them is held across a server call.

namespace Havena {

using Clock = std::chrono::steady_clock;

/// Held while a name changes in the cache folder and in the tree, so that the two agree, and while a cache path is
/// used.
inline std::mutex namesMutex;

/// Guards every field of every tree node, and the journal's queue. Held for work in memory only.
inline std::mutex modelMutex;

/// Signalled when a node stops being busy, pinned or on the move.
inline std::condition_variable modelChanged;

/// A held `modelMutex`. A function that takes one expects the caller to have locked.
class ModelLock : public std::unique_lock<std::mutex> {
public:
    ModelLock() : unique_lock(modelMutex) {}
};

/// Runs `work` with `modelMutex` held.
template <typename Work>
auto underModelLock(Work work)
{
    const ModelLock lock;
    if constexpr (std::is_invocable_v<Work>)
        return work();
    else
        return work(lock);
}

inline constexpr std::errc kSuccess{};

/// The result of one file operation: a value, or the error that the calling program is to see.
template <typename Value>
struct OutPayload {
    OutPayload(Value result) : value(std::move(result)) {}
    OutPayload(std::errc error) : status(error) {}

    explicit operator bool() const { return status == kSuccess; }

    std::errc status = kSuccess;
    Value value{};
};

} // namespace Havena
