#include "filestore/HVRemoteFS.h"

#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/HVJournal.h"
#include "session/HVUtil.h"

namespace Havena {
namespace {

constexpr int kUnauthorized = 401;

FileList fetchListing(const std::string& serverPath)
{
    const auto connector = HVUtil::instance().getConnector();
    auto reply = connector ? connector->getFileList(serverPath) : FileList{.errorText = "Not logged in"};

    auto& notifier = HVNotifier::instance();
    if (reply) {
        notifier.clearListingFailed();
    } else {
        notifier.setListingFailed();
        logError("loadListingFromServer", " Failed to retrieve listing for folder ", serverPath, " With error [",
                 reply.errorText, "]");
    }
    if (reply.replyStatus == kUnauthorized) {
        logError("loadListingFromServer", "Request Unauthorized - Session timeout?");
        notifier.postSessionTimeout("Session has timed out by server. To use Drive - please log in once again!");
    }
    return reply;
}

bool canReturn(HVFSEntry& stranded)
{
    stranded.stranded = false; // that alone would count as local state
    const bool hasChanges = holdsLocalState(stranded);
    stranded.stranded = true;
    return !hasChanges && !isAtOrUnder(stranded.serverPlace.folder->getFullPath(), stranded.getFullPath());
}

} // namespace

void preserveRecoveredCopy(const HVFSEntry& file)
{
    HVUtil::instance().preserveRecoveredCopy(file.cache.recoveredPath);
}

bool HVRemoteFS::loadListingFromServer(const EntryPtr& folder)
{
    PinnedPath pinned(folder);
    auto slot = listingSemaphore.acquire();
    if (!slot || !pinned.isOnServer())
        return false;

    const auto epoch = underModelLock([&] { return folder->listingEpoch; });
    auto reply = fetchListing(pinned.path());
    slot.reset();
    pinned.release();
    if (reply)
        applyListing(*folder, epoch, readListing(std::move(reply.records), pinned.path().empty()));
    return reply.succeeded;
}

void HVRemoteFS::applyListing(HVFSEntry& folder, std::uint64_t epoch, Listing listing)
{
    const std::lock_guard names(namesMutex);
    const ModelLock lock;
    if (!isInTree(folder))
        return;
    if (folder.listed && folder.listingEpoch != epoch) {
        // The journal, or another listing, has got in between. The next read of the folder asks again.
        folder.refreshCounter = kHintsPerRefresh - 1;
        return;
    }
    if (HVJournal::instance().isEmpty())
        takeBackFailedRenames(folder, listing);
    mergeInParentList(folder, std::move(listing), preserveRecoveredCopy);
}

bool HVRemoteFS::isInTree(const HVFSEntry& node) const
{
    return node.parent != nullptr || &node == root.get();
}

/// The items in a folder that the server has refused to put there, and whose rename can be taken back at no cost: they
/// have no changes of their own, and their old names are free or become so.
std::set<EntryPtr> HVRemoteFS::returnableItemsIn(const HVFSEntry& folder, const Listing& listing) const
{
    // Where the server has another item under the name that the volume shows, that item would take the place of the
    // user's: the name stays the user's.
    const auto mayReturn = [&](HVFSEntry& node) {
        return node.parent == &folder && !listing.entries.contains(node.name) && canReturn(node);
    };
    std::set<EntryPtr> items;
    for (const auto& node : leftBehindItems.all()) {
        if (node->stranded && (!isInTree(*node) || mayReturn(*node)))
            items.insert(node);
    }
    const auto isBlocked = [&](const EntryPtr& node) {
        const auto place = normalizedServerPlace(*node);
        const auto successor = place.folder->findChild(place.name);
        return isInTree(*node) && successor && !items.contains(successor);
    };
    while (std::erase_if(items, isBlocked) > 0) {
    }
    return items;
}

/// Only with a fresh listing of the folder at hand, which shows the item after all if just the server's reply was lost.
/// Each item returns at once, so that its old name never looks free.
void HVRemoteFS::takeBackFailedRenames(HVFSEntry& folder, const Listing& listing)
{
    std::vector<EntryPtr> returning;
    for (const auto& node : returnableItemsIn(folder, listing)) {
        leftBehindItems.remove(*node);
        node->stranded = false;
        if (!isInTree(*node) || !isInTree(*node->serverPlace.folder)) {
            // A folder that could not be deleted must show again before its name is taken for free.
            if (auto& above = *node->serverPlace.folder; node->isDir && above.onServer && isInTree(above))
                above.listed = false;
            node->discard();
            continue;
        }
        folder.removeChild(*node);
        node->forEachNode([](HVFSEntry& item) { item.cache.complete = false; }); // the copies stay behind
        returning.push_back(node);
    }
    for (const auto& node : returning) {
        node->name = normalizedServerPlace(*node).name;
        node->serverPlace.folder->addChild(node);
    }
}

} // namespace Havena
