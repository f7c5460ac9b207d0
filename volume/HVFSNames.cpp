#include "volume/HVFS.h"

#include "core/AbandonedAnswer.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/HVDownloader.h"
#include "filestore/HVJournal.h"
#include "filestore/HVRemoteFS.h"
#include "session/HVUtil.h"

// Whatever needs the server comes first, with no lock held. Then `namesMutex` is taken, under which nothing leaves or
// enters the tree, and what was found is checked once more.

namespace Havena {
namespace {

/// How long a download may bring nothing new before it counts as hung.
constexpr std::chrono::seconds kStalledDownload{2};

/// The kernel hides an open file that is deleted, and the server loses the file as soon as the journal sends that. Its
/// readers keep the bytes that arrive before, so a download that is on its way is given the time a request may wait on
/// the server; one that hangs is not waited for, since the delete can go on without it.
void waitForMovingDownload(const HVFSEntry& file)
{
    DownloadPtr download;
    Clock::time_point askedAt; // while the download's length has not come
    underModelLock([&] {
        if (!file.cache.complete) {
            download = file.cache.download.lock();
            askedAt = file.cache.busySince;
        }
    });
    if (!download)
        return;
    const auto now = Clock::now();
    const auto deadline = now + kLongestServerWait;
    // A download that has been silent since it was asked for is not waited for again by the next delete.
    Clock::duration patience = askedAt == Clock::time_point{} ? kStalledDownload : askedAt + kStalledDownload - now;
    for (std::int64_t received = -1; patience > Clock::duration::zero();
         patience = std::min<Clock::duration>(kStalledDownload, deadline - Clock::now())) {
        const auto progress = download->waitForBytes(received + 1, patience);
        if (progress.outcome || !progress.partialFile || progress.received <= received)
            return;
        if (progress.received == progress.length) {
            download->waitForDownload(deadline - Clock::now()); // the copy is being put in place
            return;
        }
        received = progress.received;
    }
}

/// The listed folder that holds the path, and the path's last name.
OutPayload<Place> findPlace(const std::string& path)
{
    const auto cut = path.rfind('/');
    const auto folder = HVRemoteFS::instance().getChildren(std::string_view(path).substr(0, cut), false);
    if (!folder)
        return folder.status;
    return Place{folder.value, path.substr(cut + 1)};
}

bool isCurrent(const Place& place, const std::string& path, const ModelLock& lock)
{
    return HVRemoteFS::instance().lookupNode(std::string_view(path).substr(0, path.rfind('/')), lock) == place.folder;
}

std::errc checkCreation(const Place& place, const std::string& path)
{
    const ModelLock lock;
    if (HVLocalFS::instance().isAborted())
        return std::errc::permission_denied;
    if (!isCurrent(place, path, lock))
        return std::errc::no_such_file_or_directory;
    if (place.folder->children().contains(place.name))
        return std::errc::file_exists;
    if (HVRemoteFS::instance().isWriteable(path, lock))
        return kSuccess;
    logError("createFile", " Folder ", place.folder->getFullPath(), "/ refers to read only folder ");
    return std::errc::permission_denied;
}

/// Only a listing can tell whether a folder is empty.
std::errc listIfFolder(const Place& place, const std::string& path)
{
    const auto node = underModelLock([&] { return place.folder->findChild(place.name); });
    return node && node->isDir ? HVRemoteFS::instance().getChildren(path, false).status : kSuccess;
}

std::errc checkKind(const HVFSEntry& node, ItemKind kind)
{
    if (node.isDir == (kind == ItemKind::Folder))
        return kSuccess;
    return node.isDir ? std::errc::is_a_directory : std::errc::not_a_directory;
}

std::errc checkRemoval(const HVFSEntry& node)
{
    const auto& folder = node.folderData();
    const bool isEmpty = folder.listed && folder.children.empty() && !folder.hasUnusableNames;
    return !node.isDir || isEmpty ? kSuccess : std::errc::directory_not_empty;
}

std::errc checkRename(const EntryPtr& node, const std::string& from, const Place& target, const std::string& to)
{
    const auto& tree = HVRemoteFS::instance();
    const ModelLock lock;
    if (tree.lookupNode(from, lock) != node || !isCurrent(target, to, lock))
        return std::errc::no_such_file_or_directory;
    if (isAtOrUnder(to, from)) // the kernel lets it through when the two are spelled in different normal forms
        return std::errc::invalid_argument;
    if (HVLocalFS::instance().isAborted() || !tree.renameModelCheck(from, to, lock))
        return std::errc::permission_denied;
    const auto replaced = target.folder->findChild(target.name);
    if (!replaced)
        return kSuccess;
    if (replaced->isDir != node->isDir)
        return node->isDir ? std::errc::not_a_directory : std::errc::is_a_directory;
    return checkRemoval(*replaced);
}

/// Takes the rename into the tree and the journal. Answers the files whose recovered copies are concerned.
std::vector<EntryPtr> commitRename(const EntryPtr& node, const std::string& from, const Place& target,
                                   const std::string& to, RenameLocks locks)
{
    const ModelLock lock;
    const auto source = placeOf(*node);
    const auto replaced = target.folder->findChild(target.name);
    HVJournal::instance().addJournalEntry(lock, [&](JournalQueue& queue) {
        if (replaced) {
            HVRemoteFS::removeFromModel(*replaced, lock);
            queue.addDelete(replaced, target, to, true);
        }
        HVRemoteFS::renameModel(node, target, lock);
        queue.addRename(node, source, from, std::move(locks.from), std::move(locks.to));
    });

    std::vector<EntryPtr> files;
    node->forEachNode([&](HVFSEntry& item) {
        if (item.cache.hasUnsentContent() || (&item == node.get() && item.cache.complete))
            files.push_back(item.shared_from_this());
    });
    return files;
}

} // namespace

OutPayload<OpenFilePtr> HVFS::createFile(const std::string& path)
{
    HVJournal::instance().noteActivity();
    logInfo(__func__, path);
    const auto place = findPlace(path);
    if (!place)
        return place.status;

    auto& cache = HVLocalFS::instance();
    std::unique_lock names(namesMutex);
    if (const auto refusal = checkCreation(place.value, path); refusal != kSuccess)
        return refusal;
    auto copy = cache.createFile(path);

    ModelLock lock;
    const auto file = HVRemoteFS::addToModel(place.value, false, lock);
    auto handle = HVLocalFS::openUnchecked(file, lock);
    adoptCopy(*file, std::move(copy), lock);
    HVJournal::instance().addJournalEntry(lock, [&](JournalQueue& queue) { queue.addCreation(file); });
    lock.unlock();
    names.unlock();

    const std::lock_guard content(file->contentMutex);
    // A copy under this name is of a file that has gone, deleted or renamed, maybe while open: it stays.
    if (!isTemporaryName(path))
        HVUtil::instance().preserveRecoveredCopy(underModelLock([&] { return file->getFullPath(); }));
    cache.linkToRecovered(*file);
    return handle;
}

std::errc HVFS::createFolder(const std::string& path)
{
    HVJournal::instance().noteActivity();
    logDebug(__func__, path);
    const auto place = findPlace(path);
    if (!place)
        return place.status;

    const std::lock_guard names(namesMutex);
    if (const auto refusal = checkCreation(place.value, path); refusal != kSuccess)
        return refusal;
    HVLocalFS::instance().createFolder(path);

    const ModelLock lock;
    const auto folder = HVRemoteFS::addToModel(place.value, true, lock);
    HVJournal::instance().addJournalEntry(lock, [&](JournalQueue& queue) { queue.addCreation(folder); });
    return kSuccess;
}

std::errc HVFS::rename(const std::string& from, const std::string& to)
{
    HVJournal::instance().noteActivity();
    logInfo(__func__, from, " ---> ", to);
    const auto node = HVRemoteFS::instance().findNode(from);
    if (!node || from == to) // the two may have differed only in their normal form
        return node.status;
    const auto target = findPlace(to);
    auto status = target ? listIfFolder(target.value, to) : target.status;
    if (status == kSuccess)
        status = checkRename(node.value, from, target.value, to);
    if (status != kSuccess)
        return status;

    auto& cache = HVLocalFS::instance();
    auto locks = cache.lockForRename(node.value, from, target.value, to);
    if (!locks)
        return std::errc::permission_denied;
    if (isHiddenName(splitPath(to).name))
        waitForMovingDownload(*node.value);

    std::unique_lock names(namesMutex);
    if (const auto refusal = checkRename(node.value, from, target.value, to); refusal != kSuccess)
        return refusal;
    cache.rename(from, to);
    const auto files = commitRename(node.value, from, target.value, to, std::move(*locks));
    names.unlock();

    for (const auto& file : files) {
        const std::lock_guard content(file->contentMutex);
        cache.followRename(*file);
    }
    return kSuccess;
}

std::errc HVFS::deleteFile(const std::string& path, ItemKind kind)
{
    HVJournal::instance().noteActivity();
    logDebug(__func__, path);
    const auto place = findPlace(path);
    if (const auto status = place ? listIfFolder(place.value, path) : place.status; status != kSuccess)
        return status;

    auto& tree = HVRemoteFS::instance();
    auto& cache = HVLocalFS::instance();
    std::unique_lock names(namesMutex);
    ModelLock lock;
    const auto node = tree.lookupNode(path, lock);
    if (!node)
        return std::errc::no_such_file_or_directory;
    if (cache.isAborted() || !tree.isRemovable(path, lock))
        return std::errc::permission_denied;
    if (const auto refusal = checkKind(*node, kind); refusal != kSuccess)
        return refusal;
    if (const auto refusal = checkRemoval(*node); refusal != kSuccess)
        return refusal;
    lock.unlock();
    cache.deleteFile(path);
    HVLocalFS::keepCopiesOfDeleted(*node); // while it still has its files

    lock.lock();
    const auto source = placeOf(*node);
    HVRemoteFS::removeFromModel(*node, lock);
    HVJournal::instance().addJournalEntry(lock,
                                          [&](JournalQueue& queue) { queue.addDelete(node, source, path, false); });
    const auto download = node->cache.download.lock();
    lock.unlock();
    names.unlock();
    if (download)
        HVDownloader::instance().cancel(download);
    return kSuccess;
}

} // namespace Havena
