#include "shared/connector/LocalFile.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Havena {

namespace {

int openFlagsOf(const std::string& path, LocalFile::Mode mode)
{
    if (mode == LocalFile::Mode::Read)
        return O_RDONLY;
    // ext4 makes the close of a truncated file write it to the disk, even if it was empty before.
    std::error_code missing;
    const bool truncates = mode == LocalFile::Mode::Replace && !std::filesystem::is_empty(path, missing);
    return O_WRONLY | O_CREAT | (truncates ? O_TRUNC : 0);
}

} // namespace

LocalFile::LocalFile(std::string filePath, Mode mode)
    : path(std::move(filePath)),
      descriptor(::open(path.c_str(), openFlagsOf(path, mode) | O_CLOEXEC, S_IRUSR | S_IWUSR))
{
    if (descriptor < 0)
        throwLastError();
}

LocalFile::~LocalFile()
{
    ::close(descriptor);
}

std::int64_t LocalFile::size() const
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throwLastError();
    return status.st_size;
}

bool LocalFile::seek(std::int64_t offset) const
{
    return ::lseek(descriptor, offset, SEEK_SET) >= 0;
}

std::size_t LocalFile::read(std::span<char> into) const
{
    while (true) {
        if (const auto count = ::read(descriptor, into.data(), into.size()); count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throwLastError();
    }
}

void LocalFile::write(std::string_view bytes) const
{
    while (!bytes.empty()) {
        if (const auto count = ::write(descriptor, bytes.data(), bytes.size()); count >= 0)
            bytes.remove_prefix(static_cast<std::size_t>(count));
        else if (errno != EINTR)
            throwLastError();
    }
}

void LocalFile::throwLastError() const
{
    Poco::File::handleLastError(path);
    throw Poco::FileException(path);
}

} // namespace Havena
