#include "filestore/DiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace Havena {
namespace {

/// Runs a system call until no signal interrupts it, and throws when it fails.
template <typename Call>
auto checked(const char* what, Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0)
            return result;
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), what);
    }
}

struct stat statusOf(int fd)
{
    struct stat status {};
    checked("fstat", [&] { return ::fstat(fd, &status); });
    return status;
}

std::atomic<std::uint64_t> lastScratchNumber{0};

} // namespace

DiskFile::DiskFile(const std::string& path, Mode mode)
    : fd(checked("open", [&] {
          return ::open(path.c_str(), O_RDWR | O_CLOEXEC | (mode == Mode::CreateNew ? O_CREAT | O_EXCL : 0), 0600);
      }))
{}

DiskFile::~DiskFile()
{
    ::close(fd);
}

std::size_t DiskFile::read(std::span<char> buffer, std::int64_t offset) const
{
    auto rest = buffer;
    while (!rest.empty()) {
        const auto count = checked("read", [&] { return ::pread(fd, rest.data(), rest.size(), offset); });
        if (count == 0)
            break;
        rest = rest.subspan(count);
        offset += count;
    }
    return buffer.size() - rest.size();
}

void DiskFile::write(std::span<const char> data, std::int64_t offset) const
{
    while (!data.empty()) {
        const auto count = checked("write", [&] { return ::pwrite(fd, data.data(), data.size(), offset); });
        data = data.subspan(count);
        offset += count;
    }
}

void DiskFile::resize(std::int64_t newSize) const
{
    checked("truncate", [&] { return ::ftruncate(fd, newSize); });
}

std::int64_t DiskFile::size() const
{
    return statusOf(fd).st_size;
}

std::chrono::system_clock::time_point DiskFile::modifiedTime() const
{
    return std::chrono::system_clock::from_time_t(statusOf(fd).st_mtime);
}

std::uint64_t DiskFile::inode() const
{
    return statusOf(fd).st_ino;
}

ScratchPath::ScratchPath(const std::string& prefix) : path(prefix + std::to_string(++lastScratchNumber))
{
    ::unlink(path.c_str()); // a crashed daemon may have left one
}

ScratchPath::~ScratchPath()
{
    ::unlink(path.c_str());
}

} // namespace Havena
