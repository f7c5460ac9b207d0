#pragma once

#include <mutex>

namespace Havena {

/// Starts and stops the background services, in their order. No service may call back into it.
class HVController {
public:
    static HVController& instance();

    /// Does nothing while they are running.
    void start();
    /// Returns when their threads have ended. Queued changes are dropped; the session stays.
    void setExiting();

private:
    std::mutex mutex;
    bool started = false; // guarded by mutex
};

} // namespace Havena
