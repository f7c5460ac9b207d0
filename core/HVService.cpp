#include "core/HVService.h"

#include "core/Log.h"

namespace Havena {

void Worker::start()
{
    const std::lock_guard lock(serviceMutex);
    if (running)
        return;
    if (workerThread.joinable())
        workerThread.join();

    // Both flags change before the thread exists. Afterwards, a stop could be lost, or a worker that had already
    // ended be marked as running.
    stopRequested = false;
    running = true;
    try {
        workerThread = std::thread(&Worker::startThread, this);
    } catch (...) {
        running = false;
        throw;
    }
}

void Worker::stop()
{
    const std::lock_guard lock(serviceMutex);
    logInfo(__func__);
    {
        const std::lock_guard sleepLock(sleepMutex);
        stopRequested = true;
    }
    sleepEnded.notify_all();
    onStop();
    if (workerThread.joinable())
        workerThread.join();
}

bool Worker::sleepFor(std::chrono::nanoseconds duration)
{
    std::unique_lock lock(sleepMutex);
    return !sleepEnded.wait_for(lock, duration, [this] { return isStopRequested(); });
}

void Worker::startThread()
{
    logInfo(__func__, "WORKER THREAD STARTED");
    process();
    logInfo(__func__, "WORKER THREAD EXITING");
    running = false;
}

} // namespace Havena
