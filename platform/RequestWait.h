#pragma once

namespace Havena::platform {

/// One thread's wait for the next request on a FUSE device, or for a wake-up. Where the system allows, a request wakes
/// only one of the threads that wait on the device, as a blocking read would, while a wake-up reaches them all.
class RequestWait {
public:
    /// Neither descriptor is taken over. A byte in `wakeUpEnd` that is never read keeps every wait short from then on.
    RequestWait(int requests, int wakeUpEnd);
    ~RequestWait();
    RequestWait(const RequestWait&) = delete;
    RequestWait& operator=(const RequestWait&) = delete;

    enum class Outcome {
        Request, ///< the device has something to read, or has failed: reading tells
        WokenUp,
        Failed,
    };

    /// Waits as long as it takes; a signal does not end the wait.
    Outcome wait();

private:
    const int device;
    const int wakeUp;
    int poller = -1; ///< where the system has one: what tells one thread of a request
};

} // namespace Havena::platform
