#include "platform/Files.h"

#include <copyfile.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/clonefile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

void tradePlaces(const std::filesystem::path& first, const std::filesystem::path& second)
{
    if (::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) != 0)
        throw std::filesystem::filesystem_error("cannot trade places", first, second, lastError());
}

} // namespace Havena::platform
