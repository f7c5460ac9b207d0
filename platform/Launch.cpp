/*
 * Starts helper programs with posix_spawnp and collects their exit status so that no zombies stay.
 * Both launch() and runFor() go through spawn(), which applies the SpawnSetup, and from then on
 * the caller has to see that the child is reaped. That happens on the calling thread, or on a
 * detached one that needs nothing but the process ID.
 */
#include "platform/Launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace Havena::platform {
namespace {

constexpr std::chrono::milliseconds kChildPollPeriod{2};

/// A clean slate for the child. An inherited descriptor would keep the volume, the instance lock or the control port
/// alive after the daemon has gone.
struct SpawnSetup {
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
        // File actions run in the order they were added, so the standard streams are on /dev/null
        // before the rest is closed.
        const int flags = detail::closeOtherDescriptors(actions) | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;

        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, static_cast<short>(flags));
        // Blocked and ignored signals would outlast the exec: the empty mask unblocks them, and
        // the full set puts their handling back to the default.
        sigset_t signals;
        sigemptyset(&signals);
        ::posix_spawnattr_setsigmask(&attributes, &signals);
        sigfillset(&signals);
        ::posix_spawnattr_setsigdefault(&attributes, &signals);
    }

    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    ~SpawnSetup()
    {
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
    }

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

void reap(pid_t child)
{
    // A signal may interrupt the wait; giving up then would leave a zombie.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::error_code spawn(std::vector<std::string> arguments, pid_t& child)
{
    // The extra null ends the list, as exec demands. The pointers lead into `arguments`, which
    // must stay unchanged until the spawn returns.
    std::vector<char*> argv(arguments.size() + 1, nullptr);
    for (std::size_t index = 0; index < arguments.size(); ++index)
        argv[index] = arguments[index].data();

    const SpawnSetup setup;
    // The error comes back as the result, not in errno.
    const int failure = ::posix_spawnp(&child, arguments.at(0).c_str(), &setup.actions, &setup.attributes, argv.data(),
                                       detail::environment());
    return failure == 0 ? std::error_code() : std::error_code(failure, std::generic_category());
}

} // namespace

std::error_code launch(std::vector<std::string> arguments, LaunchMode mode)
{
    pid_t child = 0;
    if (const auto failure = spawn(std::move(arguments), child))
        return failure;

    if (mode == LaunchMode::Wait)
        reap(child);
    else
        std::thread(reap, child).detach();
    return {};
}

void runFor(std::vector<std::string> arguments, std::chrono::milliseconds patience)
{
    pid_t child = 0;
    if (spawn(std::move(arguments), child))
        return;

    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Zero means that the child still runs. Its process ID stays taken until it is reaped, so the
    // kill below can't hit another process.
    while (::waitpid(child, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            std::thread(reap, child).detach(); // stuck in the kernel, it may take its time to die
            return;
        }
        std::this_thread::sleep_for(kChildPollPeriod);
    }
}

} // namespace Havena::platform
