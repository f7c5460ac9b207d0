/*
 * Looks for FUSE volumes in this process's own mount table, and detaches them. The system call
 * comes first, and the helper program runs only when that call fails.
 */
#include "platform/Mount.h"

#include "platform/Launch.h"

#include <mntent.h>
#include <sys/mount.h>

#include <array>
#include <memory>

namespace Havena::platform {

FuseFlavour fuseFlavour()
{
    return FuseFlavour::Linux;
}

bool isVolumeMounted(const std::string& mountPoint)
{
    const auto folder = resolveMountPoint(mountPoint);
    const std::unique_ptr<FILE, int (*)(FILE*)> table(::setmntent("/proc/self/mounts", "re"), ::endmntent);
    // The entry's strings lie in the text buffer, and the next read overwrites them.
    mntent entry{};
    std::array<char, 16384> text{};
    while (table && ::getmntent_r(table.get(), &entry, text.data(), text.size()) != nullptr) {
        // The prefix also matches types with a suffix, such as "fuse.name".
        if (folder == entry.mnt_dir && std::string_view(entry.mnt_type).starts_with("fuse"))
            return true;
    }
    // A table that cannot be opened ends here too.
    return false;
}

void forceUnmount(const std::string& mountPoint, std::chrono::milliseconds patience)
{
    // Detaching never waits for the file system. Only root may do it without the helper program.
    const auto folder = resolveMountPoint(mountPoint);
    if (isVolumeMounted(folder) && ::umount2(folder.c_str(), MNT_DETACH) != 0)
        runFor({"fusermount", "-u", "-z", "--", folder}, patience);
}

} // namespace Havena::platform
