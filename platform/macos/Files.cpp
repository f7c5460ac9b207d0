#include "platform/Files.h"

#include <copyfile.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/clonefile.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Havena::platform {
namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

std::error_code copyBytes(int source, const std::filesystem::path& to)
{
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (target < 0)
        return lastError();
    // fcopyfile reads from the position on. The others who share the descriptor name their offsets.
    const bool copied = ::lseek(source, 0, SEEK_SET) == 0 && ::fcopyfile(source, target, nullptr, COPYFILE_DATA) == 0;
    auto error = copied ? std::error_code() : lastError();
    // A file system that keeps no modes or times must not cost the user the copy.
    ::fcopyfile(source, target, nullptr, COPYFILE_STAT);
    if (::close(target) != 0 && !error)
        error = lastError();
    return error;
}

} // namespace

std::error_code detail::copyToNewFile(int source, const std::filesystem::path& to)
{
    // A clone of a folder would be a folder, and count as success.
    struct stat status {};
    if (::fstat(source, &status) != 0 || S_ISDIR(status.st_mode))
        return std::make_error_code(std::errc::is_a_directory);

    const auto error = ::fclonefileat(source, AT_FDCWD, to.c_str(), 0) == 0 ? std::error_code() : copyBytes(source, to);

    // Finder's "Locked" flag comes along, and with it the copy could be neither renamed nor removed.
    ::chflags(to.c_str(), 0);
    return error;
}

bool reserveRoom(int file, std::int64_t start, std::int64_t end)
{
    // HFS+ writes a block where it is and has no holes: only growth takes room. APFS shares blocks between a clone and
    // its original, and other disks promise nothing.
    struct statfs disk {};
    struct stat status {};
    if (::fstatfs(file, &disk) != 0 || std::strcmp(disk.f_fstypename, "hfs") != 0 || ::fstat(file, &status) != 0)
        return false;
    const auto growth = end - std::max<std::int64_t>(start, status.st_size);
    if (growth <= 0)
        return true;
    fstore_t room{.fst_flags = F_ALLOCATEALL, .fst_posmode = F_PEOFPOSMODE, .fst_offset = 0, .fst_length = growth};
    return ::fcntl(file, F_PREALLOCATE, &room) != -1;
}

void tradePlaces(const std::filesystem::path& first, const std::filesystem::path& second)
{
    if (::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) != 0)
        throw std::filesystem::filesystem_error("cannot trade places", first, second, lastError());
}

} // namespace Havena::platform
