#include "core/PeriodicTask.h"

#include "core/Log.h"

namespace Havena {

PeriodicTask::PeriodicTask(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                           std::function<void()> task)
    : thread(&PeriodicTask::run, this, delay, period, std::move(task))
{}

PeriodicTask::~PeriodicTask()
{
    {
        const std::lock_guard lock(mutex);
        stopped = true;
    }
    wakeUp.notify_one();
    thread.join();
}

void PeriodicTask::run(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                       const std::function<void()>& task)
{
    for (auto due = std::chrono::steady_clock::now() + delay; sleepUntil(due);) {
        try {
            task();
        } catch (const std::exception& error) {
            logError("PeriodicTask", error.what());
        }
        const auto missed = (std::chrono::steady_clock::now() - due) / period;
        due += period * (missed + 1);
    }
}

bool PeriodicTask::sleepUntil(std::chrono::steady_clock::time_point time)
{
    std::unique_lock lock(mutex);
    return !wakeUp.wait_until(lock, time, [this] { return stopped; });
}

} // namespace Havena
