#pragma once

#include <cstdint>
#include <filesystem>

/// What the tests that run the daemon need of the system, and each system does in its own way.
namespace Havena::test {

/// Has the calling process killed when its parent ends. Safe between fork and exec.
void dieWithParent();

/// Whether the mount table has something at the path. Asks the mount nothing, so it may be dead.
[[nodiscard]] bool isMountPoint(const std::filesystem::path& path);

/// Takes away whatever is mounted at the path, busy or dead.
void removeMount(const std::filesystem::path& path);

/// Ends the kernel's connection to the FUSE mount at the path, as a forced eject does: the requests that wait fail at
/// once, and the daemon hears that its volume is gone. What is left at the path is dead.
void breakMount(const std::filesystem::path& path);

/// Whether the FUSE mount at the path has yet to answer a request that nobody waits for, such as a release.
[[nodiscard]] bool hasUnansweredRequests(const std::filesystem::path& mountPoint);

/// The size that the file system reports now, whatever the kernel remembers. Throws when there is no such file.
[[nodiscard]] std::uint64_t freshSize(const std::filesystem::path& file);

} // namespace Havena::test
