#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Havena {

/// One worker thread that runs process(), and the protocol that starts and stops it.
/// Must not be destroyed between start() and stop().
class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    virtual ~Worker() = default;

    /// Starts the thread unless it runs. A worker whose process() has returned can be started again.
    void start();

    /// Asks the thread to end and waits until it has. Calls onStop() also when there is no thread.
    void stop();

    [[nodiscard]] bool isRunning() const { return running; }

protected:
    /// The thread's body: returns soon after a stop is requested, and catches its own exceptions.
    /// Like onStop() it must not call start() or stop().
    virtual void process() = 0;

    /// Runs on the stopping thread, after the request is set and before the join: wakes waits of the worker's own.
    virtual void onStop() = 0;

    /// True from stop() until the next start().
    [[nodiscard]] bool isStopRequested() const { return stopRequested; }

    /// Sleeps, on any thread. A stop request ends the sleep at once, and the result is then false.
    bool sleepFor(std::chrono::nanoseconds duration);

private:
    void startThread();

    std::mutex serviceMutex;  // held across the join
    std::thread workerThread; // guarded by serviceMutex
    std::atomic<bool> running{false};

    std::mutex sleepMutex;
    std::condition_variable sleepEnded;
    std::atomic<bool> stopRequested{false}; // set under sleepMutex
};

/// A background service: a worker of which the process has one. `T` is the class that derives from it.
template <typename T>
class HVService : public Worker {
public:
    static T& instance()
    {
        // Never destroyed: a process that exits while the worker runs must not pull the object from under it.
        static T& service = *new T;
        return service;
    }
};

} // namespace Havena
