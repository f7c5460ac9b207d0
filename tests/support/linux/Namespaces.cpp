#include "tests/support/Namespaces.h"

#include "tests/support/Descriptor.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace Havena::test {
namespace {

constexpr const char* kDaemonLockFile = "/tmp/hvfs.pid";

bool writeSetting(const char* path, const std::string& text)
{
    const Descriptor file(::open(path, O_WRONLY | O_CLOEXEC));
    return ::write(file.get(), text.data(), text.size()) == std::ssize(text);
}

/// The user becomes root there, because only root keeps across exec the right to mount, which the daemon needs.
bool enterUserNamespace()
{
    const auto user = std::to_string(::geteuid());
    const auto group = std::to_string(::getegid());
    return ::unshare(CLONE_NEWUSER) == 0 && writeSetting("/proc/self/setgroups", "deny") &&
           writeSetting("/proc/self/uid_map", "0 " + user + " 1") &&
           writeSetting("/proc/self/gid_map", "0 " + group + " 1");
}

bool bringUpLoopback()
{
    const Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::string_view("lo").copy(request.ifr_name, IFNAMSIZ);
    request.ifr_flags = IFF_UP;
    return ::ioctl(socket.get(), SIOCSIFFLAGS, &request) == 0;
}

/// Covers that one file only: the checkout itself may be in /tmp.
bool coverLockFile()
{
    const Descriptor mountPoint(::open(kDaemonLockFile, O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    std::string cover = "/tmp/hvfs-pid-XXXXXX";
    const Descriptor coverFile(::mkstemp(cover.data()));
    const bool covered = ::mount(cover.c_str(), kDaemonLockFile, nullptr, MS_BIND, nullptr) == 0;
    ::unlink(cover.c_str());
    return covered;
}

bool enter()
{
    return (::geteuid() == 0 || enterUserNamespace()) && ::unshare(CLONE_NEWNS | CLONE_NEWNET) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && bringUpLoopback() && coverLockFile();
}

/// Some systems grant the first steps and refuse a later one, and there is no way back: a child tries first.
bool childCanEnter()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(enter() ? EXIT_SUCCESS : EXIT_FAILURE);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && status == 0;
}

} // namespace

bool enterPrivateNamespaces()
{
    if (!childCanEnter())
        return false;
    if (!enter())
        throw std::system_error(errno, std::generic_category(), "entering private namespaces");
    return true;
}

} // namespace Havena::test
