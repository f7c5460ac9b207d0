#include "platform/Files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace Havena::platform {
namespace {

constexpr std::size_t kBytesPerCall = std::size_t{1} << 30;

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

/// Repeats a call that moves bytes until it reports the end of the file.
template <typename Move>
bool moveAll(Move move)
{
    for (;;) {
        const auto moved = move();
        if (moved == 0)
            return true;
        if (moved < 0 && errno != EINTR)
            return false;
    }
}

bool copyBytes(int source, int target)
{
    off_t position = 0;
    // Shares blocks where it can, but refuses some file systems and most pairs of two.
    if (moveAll([&] { return ::copy_file_range(source, &position, target, nullptr, kBytesPerCall, 0); }))
        return true;
    const bool refused = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    return refused && moveAll([&] { return ::sendfile(target, source, &position, kBytesPerCall); });
}

/// Whether the file's disk may share a block between files, and so write a block anew elsewhere.
bool mayShareBlocks(int file)
{
    struct statfs disk {};
    if (::fstatfs(file, &disk) != 0)
        return true;
    constexpr decltype(disk.f_type) kZfs = 0x2fc12fc1;
    constexpr decltype(disk.f_type) kBcachefs = 0xca451a4e;
    constexpr decltype(disk.f_type) kSharing[] = {BTRFS_SUPER_MAGIC, XFS_SUPER_MAGIC, kZfs, kBcachefs};
    return std::find(std::begin(kSharing), std::end(kSharing), disk.f_type) != std::end(kSharing);
}

} // namespace

std::error_code detail::copyToNewFile(int source, const std::filesystem::path& to)
{
    struct stat status {};
    if (::fstat(source, &status) != 0)
        return lastError();
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & ACCESSPERMS);
    if (target < 0)
        return lastError();

    auto error = copyBytes(source, target) ? std::error_code() : lastError();

    // A file system that keeps no modes or times must not cost the user the copy.
    const timespec times[] = {status.st_atim, status.st_mtim};
    ::fchmod(target, status.st_mode & ACCESSPERMS);
    ::futimens(target, times);

    // A network file system reports a full disk as late as this.
    if (::close(target) != 0 && !error)
        error = lastError();
    return error;
}

bool reserveRoom(int file, std::int64_t start, std::int64_t end)
{
    if (mayShareBlocks(file))
        return false;
    if (start >= end)
        return true;
    // What is allocated already, as the blocks that the file has, costs nothing.
    while (::fallocate(file, FALLOC_FL_KEEP_SIZE, start, end - start) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void tradePlaces(const std::filesystem::path& first, const std::filesystem::path& second)
{
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0)
        throw std::filesystem::filesystem_error("cannot trade places", first, second, lastError());
}

} // namespace Havena::platform
