#include "filestore/HVRemoteFS.h"

#include "core/HVNotifier.h"
#include "core/Log.h"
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
    if (folder.parent == nullptr && &folder != root.get())
        return;
    if (folder.listed && folder.listingEpoch != epoch) {
        // The journal, or another listing, has got in between. The next read of the folder asks again.
        folder.refreshCounter = kHintsPerRefresh - 1;
        return;
    }
    if (HVJournal::instance().isEmpty())
        forgetStrandedItems();
    mergeInParentList(folder, std::move(listing), preserveRecoveredCopy);
}

/// Takes back the renames that the server has refused, where that costs nothing: each item goes from its new name, and
/// comes back under the old one with the next listing.
void HVRemoteFS::forgetStrandedItems()
{
    for (const auto& node : leftBehindItems.all()) {
        if (!std::exchange(node->stranded, false))
            continue;
        const auto place = normalizedServerPlace(*node);
        const auto successor = place.folder->findChild(place.name);
        const bool successorStays = successor && !successor->stranded && holdsLocalState(*successor);
        if (node->parent != nullptr && (holdsLocalState(*node) || successorStays)) {
            node->stranded = true;
            continue;
        }
        leftBehindItems.remove(*node);
        node->discard();
        place.folder->refreshCounter = kHintsPerRefresh - 1;
    }
}

} // namespace Havena
