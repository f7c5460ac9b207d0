#include "tests/support/Host.h"

#include <sys/mount.h>

#include <algorithm>

namespace Havena::test {

void dieWithParent()
{
    // macOS has no such request.
}

bool isMountPoint(const std::filesystem::path& path)
{
    struct statfs* mounts = nullptr;
    const int count = ::getmntinfo(&mounts, MNT_NOWAIT);
    return std::any_of(mounts, mounts + count, [&](const auto& mount) { return path == mount.f_mntonname; });
}

void removeMount(const std::filesystem::path& path)
{
    ::unmount(path.c_str(), MNT_FORCE);
}

void breakMount(const std::filesystem::path& path)
{
    ::unmount(path.c_str(), MNT_FORCE);
}

bool hasUnansweredRequests(const std::filesystem::path& /*mountPoint*/)
{
    return false; // Here close() waits for the release.
}

std::uint64_t freshSize(const std::filesystem::path& file)
{
    return std::filesystem::file_size(file); // There is no way around the kernel's memory.
}

} // namespace Havena::test
