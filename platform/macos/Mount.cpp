#include "platform/Mount.h"

#include <CoreFoundation/CoreFoundation.h>
#include <sys/mount.h>
#include <sys/param.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace Havena::platform {
namespace {

/// The mount table has the disk's spelling of a folder. The user's may differ from it in letter case and in how accents
/// are composed, and still name the same folder.
bool isSameFolder(const char* first, const char* second)
{
    using Text = std::unique_ptr<const void, void (*)(const void*)>;
    const Text a(CFStringCreateWithFileSystemRepresentation(nullptr, first), CFRelease);
    const Text b(CFStringCreateWithFileSystemRepresentation(nullptr, second), CFRelease);
    return a && b &&
           CFStringCompare(static_cast<CFStringRef>(a.get()), static_cast<CFStringRef>(b.get()),
                           kCFCompareCaseInsensitive | kCFCompareNonliteral) == kCFCompareEqualTo;
}

} // namespace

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

    // The type's name differs from one build of macFUSE to the next. So what must never be forced off is ruled out
    // by its source instead: a disk ("/dev/disk4s1") or a network share ("//host/share").
    const auto folder = resolveMountPoint(mountPoint);
    return std::any_of(mounts.begin(), mounts.end(), [&](const struct statfs& mount) {
        return mount.f_mntfromname[0] != '/' && isSameFolder(folder.c_str(), mount.f_mntonname);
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
