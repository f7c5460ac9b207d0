/*
 * Changes a cached copy's mode, owner and times by path, handing each system call's result
 * straight to resultOf() so that errno is read before another call can overwrite it.
 */
#include "platform/Attributes.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace Havena::platform {
namespace {

timeval toMicroseconds(timespec time)
{
    return {time.tv_sec, static_cast<suseconds_t>(time.tv_nsec / 1000)};
}

} // namespace

timespec currentTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

int setMode(const std::string& file, mode_t mode)
{
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0)
        return -errno;
    // A file asked for 0444 gets 0644, and a folder asked for 0055 gets 0755.
    const mode_t ownAccess = S_ISDIR(status.st_mode) ? S_IRWXU : S_IRUSR | S_IWUSR;
    return resultOf(::lchmod(file.c_str(), (mode & ACCESSPERMS) | ownAccess));
}

int setOwner(const std::string& file, std::optional<uid_t> owner, std::optional<gid_t> group)
{
    // Converted to the unsigned ID type, -1 tells lchown to leave that ID alone.
    constexpr int kUnchanged = -1;
    return resultOf(::lchown(file.c_str(), owner.value_or(kUnchanged), group.value_or(kUnchanged)));
}

int setTimes(const std::string& file, timespec access, timespec modification)
{
    const timeval times[] = {toMicroseconds(access), toMicroseconds(modification)};
    return resultOf(::utimes(file.c_str(), times));
}

} // namespace Havena::platform
