#include "volume/RequestLoop.h"

#include "core/AbandonedAnswer.h"
#include "core/Log.h"
#include "platform/FuseRequests.h"
#include "platform/RequestWait.h"

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace Havena {
namespace {

/// The head of every answer, as the kernel reads it.
struct AnswerHead {
    std::uint32_t length;
    std::int32_t error;
    std::uint64_t unique;
};

/// Where the unique number of a request sits in its head.
constexpr std::size_t kUniqueAt = 8;

/// Signals go to the other threads, as in libfuse's loop: a terminate signal must not interrupt an answer.
void blockSignals(sigset_t* previous)
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, previous);
}

} // namespace

RequestLoop::RequestLoop(fuse* volume)
    : session(fuse_get_session(volume)), channel(fuse_session_next_chan(session, nullptr)),
      bufferSize(fuse_chan_bufsize(channel))
{
    std::array<int, 2> ends{};
    if (::pipe(ends.data()) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    wakeRead = ends[0];
    wakeWrite = ends[1];
    for (const int end : ends)
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    // A thread that is woken for a request must not block in the read when the kernel has withdrawn it meanwhile (an
    // interrupted request), or when it has gone to another thread.
    ::fcntl(device(), F_SETFL, ::fcntl(device(), F_GETFL) | O_NONBLOCK);
}

RequestLoop::~RequestLoop()
{
    ::close(wakeRead);
    ::close(wakeWrite);
}

int RequestLoop::device() const
{
    return fuse_chan_fd(channel);
}

void RequestLoop::run()
{
    startWorker();
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return woken; });
}

bool RequestLoop::finish(std::chrono::milliseconds patience)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, patience, [this] { return workers == 0; });
}

void RequestLoop::wake()
{
    const std::lock_guard lock(mutex);
    if (woken || fuse_session_exited(session) == 0)
        return;
    woken = true;
    std::ignore = ::write(wakeWrite, "!", 1); // never read, so that every wait sees it
    changed.notify_all();
}

void RequestLoop::whenIdle(std::function<void()> action)
{
    std::unique_lock lock(mutex);
    if (workers > 0) {
        lastDuty = std::move(action);
        return;
    }
    lock.unlock();
    action();
}

void RequestLoop::startWorker()
{
    {
        const std::lock_guard lock(mutex);
        ++workers;
        ++idle;
    }
    sigset_t previous;
    blockSignals(&previous);
    try {
        std::thread([self = shared_from_this()] { self->work(); }).detach();
    } catch (const std::system_error& error) {
        mountLog.error("No thread for the kernel's requests: ", error.what());
        if (noteEnded() == 0) {
            fuse_session_exit(session); // as libfuse's loop does when it can't start
            wake();
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void RequestLoop::work()
{
    abandonedAnswer = &abandoned;
    // Left as it comes: most requests are small, and the pages that none reaches take no memory.
    const auto memory = std::make_unique_for_overwrite<char[]>(bufferSize);
    platform::RequestWait waiting(device(), wakeRead);
    for (;;) {
        fuse_buf buffer{};
        buffer.mem = memory.get();
        buffer.size = bufferSize;
        fuse_chan* from = channel;
        if (receive(waiting, buffer, from) <= 0)
            break;
        // The kernel sends forgets by the thousand when it drops names from its memory. They need no answer and take
        // no time, so they call for no new thread.
        const bool isForget = (buffer.flags & FUSE_BUF_IS_FD) == 0 &&
                              platform::isForget({static_cast<const char*>(buffer.mem), buffer.size});
        if (!isForget)
            noteTaken();
        if (!answerRenameOntoItself(buffer, from))
            fuse_session_process_buf(session, &buffer, from);
        if (!isForget && !noteDone())
            return;
    }
    wake();
    noteEnded();
}

int RequestLoop::receive(platform::RequestWait& waiting, fuse_buf& buffer, fuse_chan*& from)
{
    while (fuse_session_exited(session) == 0) {
        const auto outcome = waiting.wait();
        if (outcome == platform::RequestWait::Outcome::WokenUp)
            return 0;
        if (outcome == platform::RequestWait::Outcome::Failed)
            break;
        const int received = fuse_session_receive_buf(session, &buffer, &from);
        if (received >= 0)
            return received;
        if (received != -EINTR && received != -EAGAIN)
            break;
    }
    fuse_session_exit(session);
    return 0;
}

bool RequestLoop::answerRenameOntoItself(const fuse_buf& buffer, fuse_chan* to)
{
    if ((buffer.flags & FUSE_BUF_IS_FD) != 0 ||
        !platform::isRenameOntoItself({static_cast<const char*>(buffer.mem), buffer.size}))
        return false;
    AnswerHead answer{sizeof(AnswerHead), -ESTALE, 0};
    std::memcpy(&answer.unique, static_cast<const char*>(buffer.mem) + kUniqueAt, sizeof answer.unique);
    iovec piece{&answer, sizeof answer};
    fuse_chan_send(to, &piece, 1);
    mountLog.info("A rename of a name onto itself is answered at once, so that the kernel looks again");
    return true;
}

void RequestLoop::noteTaken()
{
    bool isLastIdle = false;
    {
        const std::lock_guard lock(mutex);
        isLastIdle = --idle == 0 && !woken;
    }
    if (isLastIdle)
        startWorker();
}

bool RequestLoop::noteDone()
{
    {
        const std::lock_guard lock(mutex);
        if (++idle <= kMostIdle)
            return true;
    }
    noteEnded();
    return false;
}

int RequestLoop::noteEnded()
{
    std::function<void()> duty;
    int left = 0;
    {
        const std::lock_guard lock(mutex);
        --idle;
        left = --workers;
        if (left == 0)
            duty = std::move(lastDuty);
        changed.notify_all();
    }
    if (duty)
        duty();
    return left;
}

} // namespace Havena
