#include "platform/Mount.h"

#include <sys/mount.h>
#include <sys/param.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace Havena::platform {

FuseFlavour fuseFlavour()
{
    return FuseFlavour::MacFuse;
}

bool isVolumeMounted(const std::string& mountPoint)
{
    constexpr int kRoomForNewMounts = 8;
    std::vector<struct statfs> mounts(std::max(0, ::getfsstat(nullptr, 0, MNT_NOWAIT)) + kRoomForNewMounts);
    const auto bytes = static_cast<int>(mounts.size() * sizeof(struct statfs));
    mounts.resize(std::max(0, ::getfsstat(mounts.data(), bytes, MNT_NOWAIT)));

    // The type's name differs from one build of macFUSE to the next, so the disk's own types are ruled out instead.
    const auto folder = resolveMountPoint(mountPoint);
    return std::any_of(mounts.begin(), mounts.end(), [&](const struct statfs& mount) {
        const std::string_view type = mount.f_fstypename;
        return folder == mount.f_mntonname && type != "apfs" && type != "hfs";
    });
}

void forceUnmount(const std::string& mountPoint, std::chrono::milliseconds patience)
{
    const auto folder = resolveMountPoint(mountPoint);
    if (!isVolumeMounted(folder))
        return;
    // What "umount -f" does. A call that hangs has already found its mount, and so can't hit a later one.
    std::packaged_task<int()> attempt([folder] { return ::unmount(folder.c_str(), MNT_FORCE); });
    const auto outcome = attempt.get_future();
    std::thread(std::move(attempt)).detach();
    outcome.wait_for(patience);
}

} // namespace Havena::platform
