#include "filestore/HVRemoteFS.h"

#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/HVJournal.h"
#include "filestore/ServerClearance.h"
#include "filestore/ServerPlaces.h"
#include "session/HVUtil.h"

namespace Havena {
namespace {

constexpr int kUnauthorized = 401;

FileList fetchListing(const std::string& serverPath, const RecordSink& eachEntry)
{
    const auto connector = HVUtil::instance().getConnector();
    auto reply = connector ? connector->getFileList(serverPath, {}, eachEntry) : FileList{.errorText = "Not logged in"};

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
    HVUtil::instance().preserveRecoveredCopy(file.cache.recovery.get().recoveredPath);
}

bool HVRemoteFS::loadListingFromServer(const EntryPtr& folder)
{
    PinnedPath pinned(folder);
    auto slot = listingSemaphore.acquire();
    if (!slot || !pinned.isOnServer())
        return false;

    const auto epoch = underModelLock([&] { return folder->folderData().listingEpoch; });
    // A long listing is never held whole: each entry becomes its node as it is read.
    ListingReader reader(pinned.path().empty());
    const auto reply = fetchListing(pinned.path(), [&](const HVRecord& record) { reader.add(record); });
    slot.reset();
    pinned.release();
    if (reply)
        applyListing(*folder, epoch, reader.take());
    return reply.succeeded;
}

void HVRemoteFS::applyListing(HVFSEntry& folder, std::uint64_t epoch, Listing listing)
{
    const std::lock_guard names(namesMutex);
    const ModelLock lock;
    if (!isInTree(folder))
        return;
    if (folder.folderData().listed && folder.folderData().listingEpoch != epoch) {
        // The journal, or another listing, has got in between. The next read of the folder asks again.
        folder.changeFolderData().refreshCounter = kHintsPerRefresh - 1;
        return;
    }
    const bool isSettled = HVJournal::instance().isEmpty();
    if (isSettled)
        bringBackUndeleted();
    std::map<std::string, ServerItem> listed;
    for (const auto& [name, fresh] : listing.entries)
        listed.emplace(normalizedServerPlace(*fresh).name,
                       ServerItem{.lookup = RemoteLookup::Present, .isDir = fresh->isDir, .size = fresh->size});
    mergeInParentList(folder, std::move(listing), preserveRecoveredCopy);
    if (isSettled && folder.parent != nullptr) // the top folders lie elsewhere on the server
        settleRemembered(folder.shared_from_this(), listed, lock);
}

bool HVRemoteFS::isInTree(const HVFSEntry& node) const
{
    return node.parent != nullptr || &node == root.get();
}

/// What the server still has after the user deleted it, because its delete, or that of a folder above it, failed. A
/// folder shows again, as the very node that what was left in it on the server points to: a new node would stand for
/// the same folder, and its listing would show those items a second time. The rest goes, and comes back with the next
/// listing.
///
/// A renamed item that the server refused to move is not taken back to its old name: the volume shows it under the name
/// that the user gave it, the server keeps it under the old one, and nothing destroys it there. Taken back, it would
/// give up its name to whatever the server has there, and a later step meant for its old name would meet it.
void HVRemoteFS::bringBackUndeleted()
{
    for (const auto& node : leftBehindItems.all()) {
        if (!node->stranded || isInTree(*node))
            continue;
        leftBehindItems.remove(*node);
        node->stranded = false;
        auto& above = *node->serverPlace.folder;
        node->name = normalizedServerPlace(*node).name;
        const bool mayShowAgain = node->isDir && above.onServer && isInTree(above);
        if (mayShowAgain && !above.findChild(node->name)) {
            node->changeFolderData().listed = false;
            above.addChild(node);
            continue;
        }
        if (mayShowAgain) // before its name is taken for free
            above.changeFolderData().listed = false;
        node->discard();
    }
}

} // namespace Havena
