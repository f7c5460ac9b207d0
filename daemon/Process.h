#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// The daemon's dealings with its own process.

namespace Havena {

/// A failure is reported on standard error, and the previous folder stays.
void changeDirectory(const std::string& path);

/// False when another daemon is running. The lock is held until the process ends.
bool takeSingleInstanceLock();

/// The exit handler: no mount outlives the process.
void exitCleanup();

/// Keeps a peer that hangs up from killing the process.
void surviveBrokenPipes();

/// Ignores SIGINT, SIGPIPE, SIGUSR1 and SIGHUP, where they still have their default action.
void ignoreSignals();

/// Holds SIGTERM back from the calling thread and from every thread that it starts from now on, so that only a
/// TerminationWatch takes it. Call it first in main(), before any thread exists. Until a watch exists, SIGTERM waits.
void holdTermination();

/// Takes SIGTERM, the system's request at a logout or a shutdown, on a thread of its own, and calls `onTerminate` at
/// the first. Further ones change nothing, and after the watch is gone none does: the daemon is ending by then. Make
/// one at a time. It also keeps libfuse from putting a handler of its own in place, which would end the volume's loop
/// and leave the daemon running without it.
class TerminationWatch {
public:
    explicit TerminationWatch(std::function<void()> onTerminate);
    /// Waits for a call of `onTerminate` that is running.
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    void run();

    std::function<void()> action;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

} // namespace Havena
