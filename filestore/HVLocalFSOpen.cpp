/*
 * Opens and closes cached files, deciding whether the copy on disk will do or the content must
 * come from the server. openFile gets the server lock, lets refreshIfStale throw out an outdated
 * copy, then has attach count the handle and find a copy or a download. fetchContent makes the
 * same choice between copy and download, but counts no handle. The counts, the descriptor and the
 * download are kept in the file's cache data and change under the model lock. Where namesMutex is
 * needed too, it is taken first.
 */
#include "filestore/HVLocalFS.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Text.h"
#include "filestore/HVDownloader.h"
#include "filestore/HVRemoteFS.h"

namespace Havena {
namespace {

constexpr auto kRefreshTag = "isCacheRefreshRequired";

// A missing setting and one that does not parse both give 60 seconds; only the second is logged.
std::chrono::seconds validityWindow()
{
    constexpr std::int32_t kDefaultSeconds = 60;
    const auto settings = firstRecord(HVUtil::instance().getConfigRecords(true));
    if (!hasField(settings, kCfgCacheValidationSeconds))
        return std::chrono::seconds(kDefaultSeconds);
    const auto text = fieldOf(settings, kCfgCacheValidationSeconds);
    const auto seconds = parseInteger<std::int32_t>(text);
    if (!seconds)
        logError(kRefreshTag, "Failed converting ", text, " to valid number!");
    return std::chrono::seconds(seconds.value_or(kDefaultSeconds));
}

// Empty when the path cannot be pinned, the server does not report the item as present, it is a
// folder, or the size does not parse. The caller then leaves the cached copy alone, so a failed
// lookup never costs any content.
std::optional<std::int64_t> askForSize(const EntryPtr& file)
{
    const PinnedPath pinned(file);
    HVRecord record;
    if (!pinned.isHeld() || HVUtil::instance().getFileInfoWrap(pinned.path(), record) != RemoteLookup::Present ||
        fieldOf(record, kFieldType) == kValueDir)
        return std::nullopt;
    return parseInteger<std::int64_t>(fieldOf(record, kFieldFullSize));
}

void reportPossibleConflict(const std::string& serverPath, std::int64_t knownSize, std::int64_t remoteSize)
{
    logInfo(kRefreshTag, "Possible Conflict Detected: Last Known Downloaded Size = ", knownSize,
            " Current Remote Size=", remoteSize, " nodeRefresh=0");
    logInfo(
        kRefreshTag, serverPath,
        " Possible conflict detected  or multiple changes to the same file. File copied to recovered as a precaution");
    HVNotifier::instance().storeAndPost(formatActivity("Act48", {serverPath}));
    HVNotifier::instance().postRecoveredCountIncrement("1");
}

// The change is 1 or -1. A handle for writing counts in both totals, so one reader and one writer
// make openHandles 2 and writeHandles 1. The caller holds the model lock.
void countHandle(const OpenFile& handle, int change)
{
    handle.file->cache.openHandles += change;
    if (handle.options.forWriting)
        handle.file->cache.writeHandles += change;
}

/// The download of the file that is on its way, or a new one. Releases both locks.
DownloadPtr downloadOf(const EntryPtr& file, ModelLock& lock, std::unique_lock<std::mutex>& names)
{
    auto& cache = file->cache;
    // A download that was cancelled, forsaken or finished brings nothing to a new caller, so it is
    // not joined.
    if (auto running = cache.download.lock();
        running && !running->cancel.isSet() && !running->isForsaken && !running->isFinished())
        return running;
    auto download = std::make_shared<DownloadRecord>(file, serverPathOf(*file, lock), file->size);
    cache.download = download;
    cache.busySince = Clock::now();
    lock.unlock();
    names.unlock();
    HVDownloader::instance().queueDownload(download);
    return download;
}

} // namespace

void refreshIfStale(const EntryPtr& file, const std::string& path)
{
    const auto window = validityWindow();
    auto& cache = file->cache;
    const auto isReplaceable = [&] { return cache.complete && file->onServer && mayDropCopy(*file); };

    ModelLock lock;
    // With a window of 60 seconds, a copy validated exactly 60 seconds ago is still used without a
    // question to the server.
    if (!isReplaceable() || Clock::now() - cache.validated <= window)
        return;
    // The model lock is not held while the server answers, so the file may change meanwhile. The
    // version noted here shows afterwards whether the answer still applies to this copy.
    const auto knownVersion = cache.serverVersion;
    lock.unlock();

    const auto remoteSize = askForSize(file);

    std::unique_lock names(namesMutex);
    lock.lock();
    if (!remoteSize || !isReplaceable() || cache.serverVersion != knownVersion)
        return;
    const auto knownSize = cache.serverSize;
    // Only sizes are compared. An equal size counts as unchanged and starts a new validity window.
    if (*remoteSize == knownSize) {
        cache.validated = Clock::now();
        return;
    }
    const bool renameIsQueued = file->queuedRecords > 0;
    if (renameIsQueued)
        preserveRecoveredCopy(*file);
    dropStaleCopy(*file, *remoteSize, preserveRecoveredCopy);
    lock.unlock();
    names.unlock();

    const auto serverPath = HVUtil::instance().localToServerPath(path);
    if (renameIsQueued) {
        reportPossibleConflict(serverPath, knownSize, *remoteSize);
    } else {
        logInfo(kRefreshTag, serverPath,
                " has changed since last cache. Requires redownload. Remote size=", *remoteSize,
                " Last download size=", knownSize, " nodeRefresh=0");
    }
}

OutPayload<OpenFilePtr> HVLocalFS::openFile(const EntryPtr& file, const std::string& path, const OpenOptions& options)
{
    auto serverLock = lockForOpen(file, path, options);
    if (!serverLock)
        return serverLock.status;
    if (!options.empties)
        refreshIfStale(file, path);
    auto handle = attach(file, path, options);
    // When attach fails, the server lock stays in the local result and ends with this call,
    // instead of passing to a handle.
    if (handle)
        handle.value->lock = std::move(serverLock.value);
    return handle;
}

/// Counts a new handle and gives it the cached copy, or the download that will bring one.
OutPayload<OpenFilePtr> HVLocalFS::attach(const EntryPtr& file, const std::string& path, const OpenOptions& options)
{
    const auto handle = std::make_shared<OpenFile>(OpenFile{.file = file, .options = options});
    auto& cache = file->cache;

    // Held from the look at the cached copy until the handle is counted, or until downloadOf has
    // registered the download.
    std::unique_lock names(namesMutex);
    auto copy = openCopy(*file);
    const bool fetches = !copy && options.needsContent && !options.empties;
    if (fetches && !HVUtil::instance().isDownloadable(path))
        return std::errc::permission_denied;

    ModelLock lock;
    // The file may have left the tree before the model lock was had; nothing has been counted yet,
    // so there is nothing to undo.
    if (file->parent == nullptr)
        return std::errc::no_such_file_or_directory;
    // This has to come before downloadOf, which gives up the model lock.
    countHandle(*handle, 1);
    if (!fetches) {
        cache.descriptor = std::move(copy);
        return handle;
    }
    handle->download = downloadOf(file, lock, names);
    return handle;
}

// A null download in a successful answer means that the content is already in the cache.
OutPayload<DownloadPtr> HVLocalFS::fetchContent(const EntryPtr& file, const std::string& path)
{
    if (aborted)
        return std::errc::permission_denied;
    std::unique_lock names(namesMutex);
    auto copy = openCopy(*file);
    if (!copy && !HVUtil::instance().isDownloadable(path))
        return std::errc::permission_denied;
    ModelLock lock;
    if (file->parent == nullptr)
        return std::errc::no_such_file_or_directory;
    if (copy) {
        file->cache.descriptor = std::move(copy);
        return DownloadPtr{};
    }
    return downloadOf(file, lock, names);
}

OpenFilePtr HVLocalFS::openUnchecked(const EntryPtr& file, const ModelLock& /*lock*/)
{
    auto handle = std::make_shared<OpenFile>(OpenFile{.file = file, .options = {.forWriting = true}});
    countHandle(*handle, 1);
    return handle;
}

// True when this was the last handle. The cache then drops its descriptor, though the file stays
// open for as long as someone else shares it.
bool HVLocalFS::closeFile(const OpenFile& handle, const ModelLock& /*lock*/)
{
    countHandle(handle, -1);
    auto& cache = handle.file->cache;
    if (cache.openHandles == 0)
        cache.descriptor.reset();
    return cache.openHandles == 0;
}

} // namespace Havena
