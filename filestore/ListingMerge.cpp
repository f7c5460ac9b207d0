#include "filestore/ListingMerge.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "filestore/ServerGate.h"

#include "session/HVUtil.h"
#include <set>

namespace Havena {
namespace {

bool isUsableName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

/// The volume is ahead of the server about the item's name.
bool pendingRemoteCommit(const HVFSEntry& node)
{
    return node.queuedRecords > 0 || node.tracking != Tracking::Followed || node.stranded;
}

void logDifference(const HVFSEntry& local)
{
    logInfo("mergeInParentList", local.parent->getFullPath(), " : Local entry ", local.name,
            " found in Remote with different property");
}

void mergeFile(HVFSEntry& local, const HVFSEntry& fresh, const AbandonCallback& onAbandoned)
{
    local.writable = fresh.writable;
    const auto knownSize = local.cache.complete ? local.cache.serverSize : local.size;
    if (fresh.size == knownSize)
        return;
    logDifference(local);
    if (!mayDropCopy(local))
        return;
    if (local.cache.complete) {
        logInfo("isCacheRefreshRequired", local.getFullPath(),
                " has changed since last cache. Requires redownload. Remote size=", fresh.size,
                " Last download size=", knownSize, " nodeRefresh=1");
    }
    dropStaleCopy(local, fresh.size, onAbandoned);
    local.modifiedTime = fresh.modifiedTime;
}

/// Whether the node or anything below it is open, or has changes that the server lacks. `isKept` tells whether a file
/// with unsent content keeps the node.
template <typename KeepsNode>
bool holdsState(HVFSEntry& node, KeepsNode isKept)
{
    bool holds = false;
    node.forEachNode([&](const HVFSEntry& item) {
        holds = holds || pendingRemoteCommit(item) || !item.folderData().claimedNames.empty() ||
                item.cache.openHandles > 0 || (item.cache.hasUnsentContent() && isKept(item));
    });
    return holds;
}

/// Another client's item of the other kind has taken the node's place. As over a rewritten file, it is shown unless
/// the node holds what is nowhere else: content whose upload failed waits in the recovered folder.
bool survivesAnotherKind(HVFSEntry& local, const AbandonCallback& onAbandoned)
{
    if (holdsState(local, [](const HVFSEntry& file) { return !mayDropCopy(file); }))
        return true;
    local.forEachNode([&](const HVFSEntry& item) {
        if (item.cache.hasUnsentContent())
            onAbandoned(item);
    });
    return false;
}

/// Answers whether the local node stays.
bool mergeEntry(HVFSEntry& local, const HVFSEntry& fresh, const AbandonCallback& onAbandoned)
{
    if (local.isDir != fresh.isDir) {
        logDifference(local);
        return survivesAnotherKind(local, onAbandoned);
    }
    // A folder's permission is inherited by its content, which must then be listed anew.
    if (local.isDir && local.writable != fresh.writable) {
        logDifference(local);
        if (!holdsLocalState(local))
            return false;
    }
    serverIndex().place(local, fresh.serverPlace);
    local.onServer = true;
    if (local.isDir) {
        local.writable = fresh.writable;
        local.modifiedTime = fresh.modifiedTime;
    } else {
        mergeFile(local, fresh, onAbandoned);
    }
    return true;
}

} // namespace

void ListingReader::add(const HVRecord& record)
{
    auto node = std::make_shared<HVFSEntry>(record);
    if (!isUsableName(node->name) || !isUsableName(node->serverPlace.name)) {
        logError("readListing", "Leaving out an entry with an unusable name: ", fieldOf(record, kFieldPath));
        listing.hasUnusableNames = true;
        return;
    }
    // The top folders lie elsewhere on the server, some of them two levels down.
    if (isRoot)
        node->serverPlace.name = HVUtil::instance().localToServerPath('/' + node->name).erase(0, 1);
    listing.entries.insert_or_assign(node->name, node);
}

Listing readListing(const HVRecordList& records, bool isRoot)
{
    ListingReader reader(isRoot);
    for (const auto& record : records)
        reader.add(record);
    return reader.take();
}

bool holdsLocalState(HVFSEntry& node)
{
    return holdsState(node, [](const HVFSEntry& /*file*/) { return true; });
}

bool mayDropCopy(const HVFSEntry& file)
{
    const auto& cache = file.cache;
    if (cache.openHandles > 0)
        return false;
    if (!cache.hasUnsentContent())
        return true;
    return cache.uploadFailed && file.queuedRecords == 0 && cache.recovery.get().recoveredVersion == cache.version;
}

void dropStaleCopy(HVFSEntry& file, std::int64_t serverSize, const AbandonCallback& onAbandoned)
{
    if (file.cache.hasUnsentContent())
        onAbandoned(file);
    file.cache.complete = false;
    file.cache.uploadFailed = false;
    if (auto* recovery = file.cache.recovery.made()) {
        recovery->recoveredPath.clear();
        recovery->asidePath.clear(); // an older copy of closed content stays for good
    }
    file.correctSize(serverSize);
}

void mergeInParentList(HVFSEntry& folder, Listing listing, const AbandonCallback& onAbandoned)
{
    const auto self = folder.shared_from_this();
    for (const auto& [name, fresh] : listing.entries)
        fresh->serverPlace.folder = self;

    // An entry that another node stands for already would be shown twice: the volume is ahead of the server there.
    std::set<std::string, std::less<>> takenElsewhere;
    for (const auto& [name, fresh] : listing.entries) {
        const auto local = folder.findChild(name);
        for (const auto& node : serverIndex().at(fresh->serverPlace))
            if (node != local && (isShown(*node) || pendingRemoteCommit(*node)))
                takenElsewhere.insert(name);
    }

    const auto& claimedNames = folder.folderData().claimedNames;
    std::vector<EntryPtr> gone;
    for (const auto& [name, local] : folder.children()) {
        if (claimedNames.contains(name) || takenElsewhere.contains(name) || pendingRemoteCommit(*local))
            continue;
        const auto fresh = listing.entries.find(name);
        const bool stays =
            fresh == listing.entries.end() ? holdsLocalState(*local) : mergeEntry(*local, *fresh->second, onAbandoned);
        if (!stays)
            gone.push_back(local);
    }
    for (const auto& node : gone)
        node->discard();

    for (const auto& [name, fresh] : listing.entries) {
        if (claimedNames.contains(name) || takenElsewhere.contains(name)) {
            logInfo("pendingRemoteCommit", fresh->serverPlace.name, " has a change pending in server");
        } else if (!folder.children().contains(name)) {
            folder.addChild(fresh);
            serverIndex().place(*fresh, fresh->serverPlace);
        }
    }
    auto& state = folder.changeFolderData();
    state.hasUnusableNames = listing.hasUnusableNames;
    state.listed = true;
    ++state.listingEpoch;
}

} // namespace Havena
