#include "daemon/Process.h"

#include "core/ProcessState.h"
#include "platform/Mount.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace Havena {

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

} // namespace Havena
