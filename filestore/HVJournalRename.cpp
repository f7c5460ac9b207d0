#include "filestore/HVJournal.h"

#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "filestore/HVRemoteFS.h"
#include "filestore/ListingMerge.h"
#include "filestore/ServerChanges.h"
#include "filestore/ServerGate.h"

namespace Havena {
namespace {

constexpr auto kTag = "handleRenameOP";

/// Whether anything of the folder's holds what the server lacks, or an open file, the running record aside.
bool holdsLocalStateOfItsOwn(HVFSEntry& folder)
{
    bool holds = folder.queuedRecords > 1 || !folder.folderData().claimedNames.empty();
    for (const auto& [name, child] : folder.children())
        holds = holds || holdsLocalState(*child);
    return holds;
}

} // namespace

void HVJournal::handleRenameOP(const JournalRecord& record)
{
    auto& node = *record.node;
    ModelLock lock;
    const bool wasOnServer = node.onServer;
    const auto from = wasOnServer ? serverPathOf(node, lock) : HVUtil::instance().localToServerPath(record.path);
    const auto to = serverPathOf(record.place->place, lock);
    lock.unlock();
    logInfo(kTag, " EXECUTING JOURNAL: [", HVUtil::operationName(record.op), "]  ", from, " ==> ", to);

    if (record.parks || record.hides) {
        skipTemporaryTarget(record);
        return;
    }
    // An item that was never sent is not asked for: a namesake on the server would be somebody else's.
    switch (wasOnServer ? lookUpOnServer(from) : RemoteLookup::Absent) {
    case RemoteLookup::Present:
        moveItem(record);
        break;
    case RemoteLookup::Absent:
        recreateItem(record);
        break;
    case RemoteLookup::Unknown:
        failRename(record, unreachable(from));
        break;
    }
}

void HVJournal::skipTemporaryTarget(const JournalRecord& record)
{
    uploads.pending.countDown();
    ++uploads.skipped;
    logInfo(kTag, " Not uploading temp file ", record.toPath);

    ModelLock lock;
    if (record.parks) {
        HVRemoteFS::instance().leftBehind(lock).add(record.node);
        if (!record.node->onServer) // if it is created after all, then not under a name that it has given up
            serverIndex().place(*record.node, {record.node->serverPlace.folder, record.place->place.name});
    } else if (record.node->onServer) {
        logInfo(kTag, "Converting RENAME to DELETE: Deleting file ", serverPathOf(*record.node, lock));
        lock.unlock();
        HVNotifier::instance().addActivity(formatActivity("Act41", {record.path}));
        deleteUnreported(record.node);
    }
}

void HVJournal::moveItem(const JournalRecord& record)
{
    auto target = record.place->place;
    if (!ensureFolder(target.folder)) {
        failRename(record, {false, "The folder of " + record.toPath + " could not be created on the server"});
        return;
    }
    const auto way = clearTheWay(record.node, target, record.replaces);
    if (way.overwritten) // in the server's own spelling, or the two would stand side by side
        target = underModelLock([&] { return way.overwritten->serverPlace; });
    const auto moved =
        way.result ? moveOnServer(record.node, target, record.toPath, way.overwritten.get()) : way.result;
    if (const auto& result = moved; !result) {
        failRename(record, result);
        if (result.isUnanswered)
            unconfirmedMoves.push_back({record.node, target, record.toPath});
        return;
    }

    if (way.overwritten)
        underModelLock([&](const ModelLock& lock) { forgetServerCopy(*way.overwritten, lock); });
    removeReplaced(record);
    uploads.pending.countDown();
    ++uploads.succeeded;
}

/// The server does not have the source, so the item is sent anew under its new name, as far as the cache has it.
void HVJournal::recreateItem(const JournalRecord& record)
{
    const auto& node = record.node;
    ModelLock lock;
    if (isInsideOnServer(*record.place->place.folder, *node, lock)) { // the server lacks that folder's move out of it
        lock.unlock();
        failRename(record, {false, record.path + " can't be moved into itself"});
        return;
    }
    forgetServerCopy(*node, lock);
    serverIndex().place(*node, record.place->place);
    lock.unlock();

    if (const auto local = localFileOf(*node); !node->isDir && (local.isCached || local.isGone)) {
        sendFile(record, UploadCause::Rename);
        return;
    }
    if (node->isDir)
        folderFailed |= !handleCreateFolderOP(node, record.place->place);
    uploads.pending.countDown();
    ++uploads.skipped;
}

/// The server keeps the item under its old name. After a failure the volume keeps the new one, which the item's next
/// change brings to the server. After a conflict the volume follows the server: the next listing shows the other
/// client's item at the new name, and ours under its old one.
///
/// A folder stands for what it holds: taken for theirs, its content would point into their folder. So it leaves the
/// volume, and comes back under its old name with the next listing; one that holds what the server lacks, or an open
/// file, keeps the new name as after a failure.
void HVJournal::failRename(const JournalRecord& record, const ServerResult& result)
{
    const std::lock_guard names(namesMutex);
    underModelLock([&](const ModelLock& lock) {
        logError(kTag, " Failed renaming  ", serverPathOf(*record.node, lock), " with message [", result.errorText,
                 "]");
        auto& leftBehind = HVRemoteFS::instance().leftBehind(lock);
        const bool keepsItsName = !result.isConflict || (record.node->isDir && holdsLocalStateOfItsOwn(*record.node));
        if (result.isConflict && !keepsItsName && record.node->isDir && record.node->parent != nullptr) {
            record.node->parent->changeFolderData().listed = false;
            record.node->discard();
        }
        if (keepsItsName) {
            record.node->stranded = true;
            leftBehind.add(record.node);
        }
        if (record.replaces) { // it comes back with the next listing
            leftBehind.remove(*record.replaces);
            guardWhatIsLeftIn(*record.replaces, lock);
        }
    });
    uploads.pending.countDown();
    ++uploads.failed;
    HVNotifier::instance().storeAndPost(formatActivity("Act59", {result.errorText}));
}

} // namespace Havena
