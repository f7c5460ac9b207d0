#include "volume/RequestLoop.h"

#include "core/AbandonedAnswer.h"
#include "core/Log.h"
#include "platform/FuseRequests.h"

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // The thread that waits polls the device and the wake-up pipe, and must not block in a read that the kernel has
    // withdrawn meanwhile (an interrupted request).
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
    std::ignore = ::write(wakeWrite, "!", 1); // never read, so that every poll sees it
    changed.notify_all();
    turnFree.notify_all();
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
    bool hasTurn = false;
    for (;;) {
        if (!hasTurn && !takeTurn())
            break;
        hasTurn = true;
        fuse_buf buffer{};
        buffer.mem = memory.get();
        buffer.size = bufferSize;
        fuse_chan* from = channel;
        if (receive(buffer, from) <= 0) {
            wake();
            break;
        }
        // The kernel sends forgets by the thousand when it drops names from its memory. They need no answer and take
        // no time, so the thread keeps its turn, and they call for no new thread.
        const bool isForget = (buffer.flags & FUSE_BUF_IS_FD) == 0 &&
                              platform::isForget({static_cast<const char*>(buffer.mem), buffer.size});
        if (!isForget) {
            passTurn();
            hasTurn = false;
        }
        if (!answerRenameOntoItself(buffer, from))
            fuse_session_process_buf(session, &buffer, from);
        if (!isForget && !noteDone())
            return;
    }
    noteEnded();
}

bool RequestLoop::takeTurn()
{
    std::unique_lock lock(mutex);
    turnFree.wait(lock, [this] { return woken || !hasWaiter; });
    hasWaiter = !woken;
    return hasWaiter;
}

void RequestLoop::passTurn()
{
    bool isLastIdle = false;
    {
        const std::lock_guard lock(mutex);
        hasWaiter = false;
        isLastIdle = --idle == 0 && !woken;
    }
    if (isLastIdle)
        startWorker();
    else
        turnFree.notify_one();
}

int RequestLoop::receive(fuse_buf& buffer, fuse_chan*& from)
{
    while (fuse_session_exited(session) == 0) {
        std::array<pollfd, 2> sources{{{device(), POLLIN, 0}, {wakeRead, POLLIN, 0}}};
        if (::poll(sources.data(), sources.size(), -1) < 0 && errno != EINTR)
            break;
        if (sources[1].revents != 0)
            return 0;
        if (sources[0].revents == 0)
            continue;
        const int received = fuse_session_receive_buf(session, &buffer, &from);
        if (received > 0 || received == 0)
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
