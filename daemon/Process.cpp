#include "daemon/Process.h"

#include "core/ProcessState.h"
#include "platform/Mount.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <utility>

namespace Havena {
namespace {

sigset_t terminationSignal()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void changeDirectory(const std::string& path)
{
    if (::chdir(path.c_str()) == 0)
        return;
    const int error = errno;
    std::cerr << " Error changing directory to " << path << " with errno " << error << std::endl;
}

bool takeSingleInstanceLock()
{
    constexpr auto kLockFile = "/tmp/hvfs.pid";
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW;
    int file = ::open(kLockFile, O_RDWR | O_CREAT | kFlags, 0666);
    if (file < 0) // another user's file can still be locked
        file = ::open(kLockFile, O_RDONLY | kFlags);
    return file < 0 || ::flock(file, LOCK_EX | LOCK_NB) == 0 || errno != EAGAIN;
}

void exitCleanup()
{
    constexpr std::chrono::seconds kPatience{1};
    std::cout << "EXIT CLEANUP" << std::endl;
    if (!activeMountPoint.empty())
        platform::forceUnmount(activeMountPoint, kPatience);
}

void surviveBrokenPipes()
{
    // Not SIG_IGN, which libfuse takes for its own and turns back into the default after an unmount.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

void ignoreSignals()
{
    for (const int signal : {SIGINT, SIGPIPE, SIGUSR1, SIGHUP}) {
        struct sigaction current {};
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (sigaction(signal, nullptr, &current) != 0)
            std::perror("hvdrive2: cannot get old signal handler");
        else if (current.sa_handler == SIG_DFL && sigaction(signal, &ignore, nullptr) != 0)
            std::perror("hvdrive2: cannot set signal handler");
    }
}

void holdTermination()
{
    const auto signals = terminationSignal();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// A handler would run on whichever thread the signal lands on, and under ThreadSanitizer only once that thread calls
// into the library again, which one asleep in a futex never does. So SIGTERM is held in every thread, and this one
// waits for it.
TerminationWatch::TerminationWatch(std::function<void()> onTerminate) : action(std::move(onTerminate))
{
    // It never runs while SIGTERM is held. libfuse takes a signal that has no handler for its own.
    struct sigaction handler {};
    handler.sa_handler = [](int) {};
    sigemptyset(&handler.sa_mask);
    if (sigaction(SIGTERM, &handler, nullptr) != 0)
        std::perror("hvdrive2: cannot set signal handler");
    holdTermination();
    thread = std::thread([this] { run(); });
}

TerminationWatch::~TerminationWatch()
{
    stopping = true;
    // The thread holds SIGTERM, so this ends nothing: it wakes sigwait(). One sent to the process could land on a
    // thread that has let it through.
    pthread_kill(thread.native_handle(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
    thread.join();
}

void TerminationWatch::run()
{
    const auto signals = terminationSignal();
    bool isEnding = false;
    int received = 0;
    while (sigwait(&signals, &received) == 0 && !stopping) {
        if (std::exchange(isEnding, true))
            continue;
        try {
            action();
        } catch (const std::exception& error) {
            std::cerr << "hvdrive2: the end on SIGTERM failed: " << error.what() << std::endl;
        }
    }
}

} // namespace Havena
