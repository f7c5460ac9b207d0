#include "filestore/HVJournal.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/ServerChanges.h"
#include "filestore/ServerClearance.h"
#include "filestore/ServerGate.h"
#include "filestore/ServerPlaces.h"

#include <algorithm>

namespace Havena {
namespace {

ServerResult createUnlessThere(const std::string& serverPath, std::int64_t modifiedTime)
{
    auto& util = HVUtil::instance();
    HVRecord existing;
    if (util.getFileInfoWrap(serverPath, existing) == RemoteLookup::Present) {
        if (fieldOf(existing, kFieldType) == kValueDir)
            return {};
        return {false, serverPath + " is a file on the server"};
    }
    logInfo("handleCreateFolderOP", " EXECUTING JOURNAL: [", HVUtil::operationName(OpType::CreateFolder), "]  ",
            serverPath);
    const auto [parent, name] = splitRemotePath(serverPath);
    return createFolderOnServer(removeTrailingSeparator(parent), name,
                                HVUtil::formatTimeForServer(std::chrono::system_clock::from_time_t(modifiedTime)));
}

ServerResult deleteAndLog(const EntryPtr& node, const std::string& serverPath,
                          const std::function<void()>& announce = {})
{
    auto result = deleteOnServer(node, announce);
    if (!result)
        logError("handleDeleteOP", " Failed deleting  ", serverPath, " with message [", result.errorText, "]");
    return result;
}

/// Empty for an item that the server does not have. A file whose upload failed may have arrived all the same: the
/// delete's look then tells, and ends what the volume remembers there where it has not.
std::string pathToDelete(const HVFSEntry& node)
{
    const ModelLock lock;
    const bool mayBeThere = !node.isDir && node.serverPlace.folder && isRememberedAt(node.serverPlace, lock);
    return node.onServer || mayBeThere ? serverPathOf(node, lock) : "";
}

/// A folder that is there already would count as made, and two of the volume's folders would stand for it.
ServerResult passesGate(const EntryPtr& folder, const Place& place, const std::string& serverPath)
{
    const ModelLock lock;
    if (const auto verdict = mayMakeFolderAt(place, *folder, lock); !verdict)
        return {false, serverPath + " stands for " + verdict.blocker->getFullPath() + " on the volume already"};
    return {};
}

/// Also after a failure: the item then comes back with the next listing, as a node of its own. Until then the volume
/// remembers that it may still be there, so that a new item in its place is not taken for another client's.
void forget(HVFSEntry& node, const ServerResult& result)
{
    const ModelLock lock;
    if (!result && !result.isConflict)
        rememberTree(node, lock);
    forgetServerCopy(node, lock);
    if (!result)
        guardWhatIsLeftIn(node, lock);
}

/// Those of the items whose deletes the folder's delete took along that the server has elsewhere, since their rename
/// failed after the folder was deleted: the folder's delete does not take them along. Only the topmost of each tree.
std::vector<EntryPtr> strayedFrom(const JournalRecord& record)
{
    const ModelLock lock;
    std::vector<EntryPtr> elsewhere;
    for (const auto& node : record.takenAlong)
        if (node->onServer && !isInsideOnServer(*node, *record.node, lock))
            elsewhere.push_back(node);
    std::vector<EntryPtr> strayed;
    for (const auto& node : elsewhere) {
        const auto holdsIt = [&](const EntryPtr& other) { return isInsideOnServer(*node, *other, lock); };
        if (std::ranges::none_of(elsewhere, holdsIt))
            strayed.push_back(node);
    }
    return strayed;
}

} // namespace

bool HVJournal::handleCreateFolderOP(const EntryPtr& folder, const Place& place)
{
    ModelLock lock;
    serverIndex().place(*folder, place);
    const auto serverPath = serverPathOf(place, lock);
    const auto modifiedTime = folder->modifiedTime;
    lock.unlock();

    if (!ensureFolder(place.folder))
        return false;
    auto result = clearTheWay(folder, place, nullptr).result;
    if (result)
        result = passesGate(folder, place, serverPath);
    if (result)
        result = createUnlessThere(serverPath, modifiedTime);
    if (!result) {
        logError(__func__, " Failed creating folder ", serverPath, " with message [", result.errorText, "]");
        HVNotifier::instance().storeAndPost(formatActivity("Act59", {result.errorText}));
        return false;
    }
    lock.lock();
    folder->onServer = true;
    takeServerPlace(folder, Arrival::JoinedFolder, lock);
    return true;
}

/// Makes up for a folder whose creation has failed, now that something is to be put into it.
bool HVJournal::ensureFolder(const EntryPtr& folder)
{
    ModelLock lock;
    if (folder->onServer)
        return true;
    const auto place = folder->serverPlace;
    lock.unlock();
    return place.folder && handleCreateFolderOP(folder, place);
}

void HVJournal::handleDeleteOP(const JournalRecord& record)
{
    const auto serverPath = pathToDelete(*record.node);
    const auto postStatus = [&](const char* state) {
        HVNotifier::instance().postDeleteStatus(concat('|', state, "|PENDING:", deletes.pending.load(),
                                                       "|INPROGRESS:", deletes.running.load(), "|NAME:", serverPath));
    };
    deletes.pending.countDown();
    if (serverPath.empty()) {
        ++deletes.skipped;
        return;
    }

    const auto label = HVUtil::operationName(record.op);
    logInfo(__func__, " EXECUTING JOURNAL: [", label, "]  ", serverPath);
    ++deletes.running;
    postStatus("START");

    const auto result = deleteAndLog(
        record.node, serverPath, [&] { HVNotifier::instance().addActivity(formatActivity("Act41", {record.path})); });
    auto* outcome = result ? &deletes.succeeded : &deletes.failed;
    if (result.wasAbsent) {
        logDebug(__func__, " Remote file ", serverPath, " does not exist. Skipping OP ", label);
        outcome = &deletes.skipped;
    }
    // The deletes that it took along counted as done when the run began; they fail with it, since what they were to
    // delete is still there. Those that the server has elsewhere go on their own, and count as they end.
    auto failedAlong = result ? 0 : record.takenAlong.size();
    for (const auto& strayed : strayedFrom(record)) {
        failedAlong -= result ? 0 : 1;
        const auto strayedResult = deleteAndLog(strayed, pathToDelete(*strayed));
        failedAlong += strayedResult ? 0 : 1;
        forget(*strayed, strayedResult);
    }
    for (auto along = failedAlong; along > 0 && deletes.succeeded > 0; --along) {
        deletes.succeeded.countDown();
        ++deletes.failed;
    }
    forget(*record.node, result);
    deletes.running.countDown();
    ++*outcome;
    postStatus(outcome == &deletes.succeeded ? "SUCCESS" : "FAILED");
}

/// A delete without status lines, for which the user has queued no record of its own.
void HVJournal::deleteUnreported(const EntryPtr& node)
{
    const auto serverPath = pathToDelete(*node);
    const auto result = serverPath.empty() ? ServerResult{} : deleteAndLog(node, serverPath);
    if (!result)
        ++deletes.failed;
    forget(*node, result);
}

/// The item that a record replaces is normally overwritten by it, but may have been left behind elsewhere.
void HVJournal::removeReplaced(const JournalRecord& record)
{
    if (record.replaces)
        deleteUnreported(record.replaces);
}

} // namespace Havena
