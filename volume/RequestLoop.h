#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace Havena::platform {
class RequestWait;
}

struct fuse;
struct fuse_buf;
struct fuse_chan;
struct fuse_session;

namespace Havena {

/// Takes the kernel's requests for one libfuse session off the device and hands them to libfuse, as libfuse's own loop
/// does: on as many threads as are busy and one more, where a request wakes one of those that wait. Two things differ:
///
/// - A rename of a name onto itself never reaches libfuse, which would wait for itself for ever. The kernel sends one
///   when it takes the source from its memory and finds the target afresh, so the two differ while being one name. It
///   is answered ESTALE: the kernel then looks the source up afresh too and, finding the one item, carries out the
///   rename as the no-op that it is, or finds the name gone.
/// - The end waits only so long for the requests that are being answered. Those that go on after that are answered to
///   nobody, and the last of them carries out what was left to do.
class RequestLoop : public std::enable_shared_from_this<RequestLoop> {
public:
    explicit RequestLoop(fuse* volume);
    ~RequestLoop();
    RequestLoop(const RequestLoop&) = delete;
    RequestLoop& operator=(const RequestLoop&) = delete;

    /// Serves until the session has exited and wake() was called.
    void run();

    /// Waits up to `patience` for the requests in flight once run() has returned. False when some are still being
    /// answered.
    bool finish(std::chrono::milliseconds patience);

    /// Ends the waits for the next request once the session has exited. Any thread may call it, any number of times.
    void wake();

    /// Tells the requests that are being answered that nobody waits for them any more (see AbandonedAnswer.h).
    void abandon() { abandoned = true; }

    /// Runs `action` once no request is being answered any more: at once, or on the thread of the last one.
    void whenIdle(std::function<void()> action);

    /// The device, which the kernel's requests come from and the answers go to.
    [[nodiscard]] int device() const;

private:
    /// libfuse's loop keeps as many idle threads at most.
    static constexpr int kMostIdle = 10;

    void startWorker();
    void work();
    /// Positive once a request is in `buffer`; 0 at the end.
    int receive(platform::RequestWait& waiting, fuse_buf& buffer, fuse_chan*& from);
    /// Whether it was a rename of a name onto itself, which it has answered.
    bool answerRenameOntoItself(const fuse_buf& buffer, fuse_chan* to);
    void noteTaken();
    /// False when this worker is one too many and should end.
    bool noteDone();
    /// The number of workers left.
    int noteEnded();

    fuse_session* const session;
    fuse_chan* const channel;
    const std::size_t bufferSize;
    std::atomic<bool> abandoned{false};
    int wakeRead = -1;
    int wakeWrite = -1;

    std::mutex mutex; // a leaf
    std::condition_variable changed;
    bool woken = false;             // guarded by mutex
    int workers = 0;                // guarded by mutex; threads that serve
    int idle = 0;                   // guarded by mutex; of them, those that wait for a request
    std::function<void()> lastDuty; // guarded by mutex
};

} // namespace Havena
