/*
 * Manages the lifetime of the cache folder and keeps what each node records about its copy in step
 * with the disk. The bytes lie under the cache root at the file's volume path, while the flags and
 * versions sit in the nodes under the model lock. Both cleaning methods hold namesMutex throughout
 * and clear the flags before removing files, so a node does not claim a copy that is being
 * deleted.
 */
#include "filestore/HVLocalFS.h"

#include "core/Log.h"
#include "filestore/HVRemoteFS.h"
#include "platform/Files.h"
#include "settings/DataFolder.h"

#include <filesystem>
#include <set>

namespace Havena {

namespace fs = std::filesystem;

HVLocalFS& HVLocalFS::instance()
{
    static auto& cache = *new HVLocalFS; // never destroyed, like the services that use it
    return cache;
}

void HVLocalFS::initialize(bool clean)
{
    logInfo(__func__);
    auto& util = HVUtil::instance();
    const auto root = util.getCacheFolder(true);
    {
        const std::lock_guard lock(rootMutex);
        cacheRoot = root;
    }

    if (clean) {
        logInfo(__func__, "Cleaning Cache folder on HVLocalFS initialization.");
        deleteCacheFolder();
    } else {
        logDebug(__func__, "Cache folder cleaning not required on HVLocalFS initialization (in login flow).");
        if (!fs::exists(root))
            logInfo(__func__, "Create cache folders because has not been yet created.");
    }
    createPrivateFolder(root);
    createPrivateFolder(util.getRecoveredFolder());

    platform::raiseOpenFileLimit(); // every file that is open on the volume is open here too
    rangeSlots.resume();
    // Cleared last, so that changes are accepted only once the folders exist and the range slots
    // work again.
    aborted = false;
}

void HVLocalFS::abort()
{
    logInfo(__func__);
    aborted = true;
    rangeSlots.abort();
}

std::string HVLocalFS::getCacheRoot() const
{
    std::unique_lock lock(rootMutex);
    if (!cacheRoot.empty())
        return cacheRoot;
    // rootMutex is a leaf, so it is released before calling into HVUtil.
    lock.unlock();
    return HVUtil::instance().getCacheFolder(false);
}

std::string HVLocalFS::scratchPrefix(const char* kind) const
{
    // At the top, where no rename moves them and no name of the volume can collide with them.
    const auto root = getCacheRoot();
    createPrivateFolder(root);
    return concat(root, "/.", kind, '.');
}

void HVLocalFS::deleteCacheFolder()
{
    const std::lock_guard names(namesMutex);
    underModelLock([](const ModelLock& lock) {
        HVRemoteFS::instance().forEachNode(lock, [](HVFSEntry& node) {
            node.cache.complete = false;
            node.cache.descriptor.reset();
        });
    });
    // Whatever the recovered folder still has is the only copy from here on.
    HVUtil::instance().preserveRecoveredCopies();
    fs::remove_all(getCacheRoot());
}

void HVLocalFS::clearUnusedCopies()
{
    const std::lock_guard names(namesMutex);
    const auto root = getCacheRoot();
    std::set<std::string> kept;
    underModelLock([&](const ModelLock& lock) {
        HVRemoteFS::instance().forEachNode(lock, [&](HVFSEntry& node) {
            // With root /c, an unsent /a/b.txt is kept as /c/a/b.txt; a copy without local state
            // loses its flag here and its file below.
            if (node.cache.complete && holdsLocalState(node))
                kept.insert(root + node.getFullPath());
            else
                node.cache.complete = false;
        });
    });

    if (!fs::exists(root))
        return;
    // Collected first, because removing entries during the walk leaves it unspecified what the
    // iterator still sees.
    std::vector<fs::path> unused;
    for (fs::recursive_directory_iterator entry(root); entry != fs::end(entry); ++entry) {
        // Depth 0 is directly under the root, where scratchPrefix() puts its files.
        const bool isTransfer = entry.depth() == 0;
        if (!isTransfer && !entry->is_directory() && !kept.contains(entry->path().string()))
            unused.push_back(entry->path());
    }
    for (const auto& path : unused)
        fs::remove(path);
}

void adoptCopy(HVFSEntry& file, std::shared_ptr<DiskFile> copy, const ModelLock& /*lock*/)
{
    auto& cache = file.cache;
    cache.complete = true;
    cache.inode = copy->inode();
    cache.version = newContentVersion();
    if (auto* recovery = cache.recovery.made())
        recovery->changesSinceCopied = {}; // all of it is new
    // Without an open handle the descriptor is not kept, and the copy is reopened from disk when
    // needed.
    if (cache.openHandles > 0)
        cache.descriptor = std::move(copy);
}

// The version is the one that was sent, not necessarily the current one: if version 5 arrives
// while a write has made it 6, the two differ and the file still counts as unsent.
void updateCachedFileData(HVFSEntry& file, ContentVersion version, std::int64_t size, const ModelLock& /*lock*/)
{
    auto& cache = file.cache;
    cache.serverVersion = version;
    cache.serverSize = size;
    cache.validated = Clock::now();
    cache.uploadFailed = false;
}

} // namespace Havena
