#include "filestore/HVLocalFS.h"

#include "core/Log.h"
#include "settings/DataFolder.h"

#include <filesystem>

// The tree says what exists. The cache folder may still hold the copies of items that have gone from the server, and
// those give way to whatever needs their name.

namespace Havena {

namespace fs = std::filesystem;

void HVLocalFS::createFolder(const std::string& path) const
{
    const auto folder = cachePathOf(path);
    std::error_code ignored;
    if (fs::is_directory(folder, ignored))
        return;
    if (!path.empty()) {
        createFolder(path.substr(0, path.rfind('/')));
        fs::remove(folder);
    }
    createPrivateFolder(folder);
}

std::string HVLocalFS::makeRoomFor(const std::string& path) const
{
    createFolder(path.substr(0, path.rfind('/')));
    deleteFile(path);
    return cachePathOf(path);
}

std::shared_ptr<DiskFile> HVLocalFS::createFile(const std::string& path) const
{
    return std::make_shared<DiskFile>(makeRoomFor(path), DiskFile::Mode::CreateNew);
}

void HVLocalFS::rename(const std::string& from, const std::string& to) const
{
    const auto source = cachePathOf(from);
    const auto target = cachePathOf(to);
    std::error_code ignored;
    if (!fs::exists(source, ignored)) {
        deleteFile(to);
        return;
    }
    // On a disk that ignores case, the two names may be one file.
    if (!fs::equivalent(source, target, ignored))
        makeRoomFor(to);
    logInfo(__func__, source, " ---> ", target);
    fs::rename(source, target);
}

void HVLocalFS::deleteFile(const std::string& path) const
{
    const auto copy = cachePathOf(path);
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(copy, ignored)))
        fs::remove_all(copy);
}

std::shared_ptr<DiskFile> HVLocalFS::openCopy(HVFSEntry& file) const
{
    ModelLock lock;
    if (!file.cache.complete || file.cache.descriptor)
        return file.cache.descriptor;
    if (file.parent == nullptr)
        return nullptr;
    const auto path = cachePathOf(file.getFullPath());
    const auto inode = file.cache.inode;
    lock.unlock();

    try {
        auto copy = std::make_shared<DiskFile>(path, DiskFile::Mode::OpenExisting);
        if (copy->inode() == inode)
            return copy;
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory)
            throw;
    }
    logError(__func__, path, " file was removed during/after download");
    lock.lock();
    if (auto* recovery = file.cache.recovery.made()) {
        if (file.cache.hasUnsentContent())
            HVUtil::instance().preserveRecoveredCopy(std::exchange(recovery->recoveredPath, {}));
        recovery->asidePath.clear(); // an older copy of closed content stays for good
    }
    file.cache.complete = false;
    return nullptr;
}

} // namespace Havena
