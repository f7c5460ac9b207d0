#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Havena {

/// Calls a function on a thread of its own, first after `delay` and then every `period`, until it is destroyed.
/// Calls never overlap: those that fall due while one is running are dropped. An exception is logged and costs one
/// call.
class PeriodicTask {
public:
    PeriodicTask(std::chrono::milliseconds delay, std::chrono::milliseconds period, std::function<void()> task);

    /// Waits for a call that is running, so the function itself must not destroy its task.
    ~PeriodicTask();

private:
    void run(std::chrono::milliseconds delay, std::chrono::milliseconds period, const std::function<void()>& task);
    /// False when the task was stopped before that time.
    bool sleepUntil(std::chrono::steady_clock::time_point time);

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool stopped = false; // guarded by mutex
    std::thread thread;
};

} // namespace Havena
