#include "settings/WatchedFile.h"

#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>

#include <sys/stat.h>

namespace Havena {
namespace {

std::string contentOf(const std::string& path)
{
    std::string content;
    try {
        Poco::FileInputStream file(path);
        Poco::StreamCopier::copyToString(file, content);
    } catch (const Poco::Exception&) {
        // Whoever parses the file reports this.
    }
    return content;
}

} // namespace

WatchedFile::Identity WatchedFile::identify(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {static_cast<std::uint64_t>(status.st_dev), status.st_ino, status.st_ctime};
}

std::uint64_t WatchedFile::revision(const std::string& path)
{
    const std::lock_guard lock(mutex);
    return std::chrono::steady_clock::now() < nextLook ? changes : look(path);
}

std::uint64_t WatchedFile::currentRevision(const std::string& path)
{
    const std::lock_guard lock(mutex);
    return look(path);
}

std::uint64_t WatchedFile::look(const std::string& path)
{
    nextLook = std::chrono::steady_clock::now() + lookInterval;
    const auto now = std::time(nullptr);
    const auto identity = identify(path);
    if (identity == settled)
        return changes;
    if (auto latest = contentOf(path); latest != content) {
        content = std::move(latest);
        ++changes;
    }
    // Two writes within one second leave the same time behind, so a file is read again until its second is over.
    settled = identity.changeTime < now ? std::optional(identity) : std::nullopt;
    return changes;
}

} // namespace Havena
