#include "filestore/FileStoreLinks.h"

#include "filestore/HVJournal.h"
#include "filestore/HVRemoteFS.h"

namespace Havena {

FileStoreLinks& FileStoreLinks::instance()
{
    static auto& links = *new FileStoreLinks; // never destroyed, like the services that call it
    return links;
}

void FileStoreLinks::initializeCache(bool clean)
{
    // A login under a running volume must neither empty nor move the cache that the volume is using.
    if (!HVJournal::instance().isRunning())
        HVLocalFS::instance().initialize(clean);
}

std::optional<std::int64_t> FileStoreLinks::sizeOf(const std::string& volumePath)
{
    const ModelLock lock;
    const auto node = HVRemoteFS::instance().lookupNode(volumePath, lock);
    return node ? std::optional(node->size) : std::nullopt;
}

std::chrono::milliseconds FileStoreLinks::lockExpiration()
{
    return HVLocker::instance().getLockExpiration();
}

std::uint32_t FileStoreLinks::pendingUploads() const
{
    return HVJournal::instance().getUploadStats().pending;
}

std::uint32_t FileStoreLinks::uploadsInProgress() const
{
    return HVJournal::instance().getUploadStats().running;
}

std::uint32_t FileStoreLinks::activeDownloads() const
{
    return HVLocalFS::instance().getActiveDownloadCount();
}

bool FileStoreLinks::isJournalEmpty() const
{
    return HVJournal::instance().isEmpty();
}

} // namespace Havena
