#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct fuse;
struct fuse_buf;
struct fuse_chan;
struct fuse_session;

namespace Havena {

/// Takes the kernel's requests for one libfuse session off the device and hands them to libfuse, as libfuse's own loop
/// does: on as many threads as are busy and one more, of which one at a time waits on the device, so that a request
/// wakes one thread. Two things differ:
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
    /// Waits until no other thread waits on the device, and takes its place. False at the end.
    bool takeTurn();
    /// Lets the next idle thread wait on the device, or starts one when none is left.
    void passTurn();
    /// Positive once a request is in `buffer`; 0 at the end.
    int receive(fuse_buf& buffer, fuse_chan*& from);
    /// Whether it was a rename of a name onto itself, which it has answered.
    bool answerRenameOntoItself(const fuse_buf& buffer, fuse_chan* to);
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
    std::condition_variable turnFree;
    bool woken = false;             // guarded by mutex
    bool hasWaiter = false;         // guarded by mutex; a thread waits on the device
    int workers = 0;                // guarded by mutex; threads that serve
    int idle = 0;                   // guarded by mutex; of them, those that wait for a request
    std::function<void()> lastDuty; // guarded by mutex
};

} // namespace Havena
