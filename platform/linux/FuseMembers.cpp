#include "platform/FuseMembers.h"

#include <fuse.h>
#include <sys/stat.h>

namespace Havena::platform {
namespace {

AttributeCallbacks volume;

template <typename Id>
std::optional<Id> wantedId(Id id)
{
    return id == static_cast<Id>(-1) ? std::nullopt : std::optional(id);
}

std::optional<timespec> wantedTime(timespec time)
{
    if (time.tv_nsec == UTIME_OMIT)
        return std::nullopt;
    return time.tv_nsec == UTIME_NOW ? currentTime() : time;
}

int hv_setxattr(const char* path, const char* name, const char* value, size_t size, int flags)
{
    return volume.setxattr(path, name, value, size, flags, 0);
}

int hv_getxattr(const char* path, const char* name, char* value, size_t size)
{
    return volume.getxattr(path, name, value, size, 0);
}

int hv_chmod(const char* path, mode_t mode)
{
    return volume.setattr(path, {.mode = mode});
}

int hv_chown(const char* path, uid_t owner, gid_t group)
{
    return volume.setattr(path, {.owner = wantedId(owner), .group = wantedId(group)});
}

int hv_utimens(const char* path, const timespec times[2])
{
    return volume.setattr(path, {.accessTime = wantedTime(times[0]), .modificationTime = wantedTime(times[1])});
}

} // namespace

// lock and flock stay unset, so that the kernel locks locally. Callbacks that do nothing would grant two exclusive
// locks at once.
void fillSystemMembers(fuse_operations& operations, const AttributeCallbacks& callbacks)
{
    volume = callbacks;
    operations.setxattr = hv_setxattr;
    operations.getxattr = hv_getxattr;
    operations.listxattr = callbacks.listxattr;
    operations.removexattr = callbacks.removexattr;
    operations.chmod = hv_chmod;
    operations.chown = hv_chown;
    operations.utimens = hv_utimens;
    // Without this, libfuse drops a change of the modification time that comes without an access time.
    operations.flag_utime_omit_ok = 1;
}

} // namespace Havena::platform
