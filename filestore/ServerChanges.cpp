#include "filestore/ServerChanges.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "filestore/HVLocalFS.h"
#include "filestore/HVRemoteFS.h"
#include "filestore/ServerClearance.h"
#include "filestore/ServerGate.h"

#include <Poco/UUIDGenerator.h>

#include <set>

namespace Havena {
namespace {

constexpr std::string_view kFolderExistsCode = "KWHV-01449";

/// Runs one command of the connector.
template <typename Command>
ServerResult send(const std::string& serverPath, Command command)
{
    const auto connector = HVUtil::instance().getConnector();
    if (connector && command(*connector))
        return {};
    auto refusal = connector ? connector->getLastError() : "";
    return refusal.empty() ? unreachable(serverPath) : ServerResult{false, std::move(refusal)};
}

/// Whether a move that got no answer was made all the same. Nothing when the server still does not say.
std::optional<bool> hasMoved(const std::string& from, const std::string& to)
{
    const auto source = lookUpOnServer(from);
    if (source == RemoteLookup::Present)
        return false;
    const auto target = source == RemoteLookup::Absent ? lookUpOnServer(to) : RemoteLookup::Unknown;
    return target == RemoteLookup::Unknown ? std::nullopt : std::optional(target == RemoteLookup::Present);
}

/// `isTargetFree` when the server has said that nothing stands at `to`: then nothing is overwritten, and an item that
/// another client puts there meanwhile makes the server refuse.
ServerResult sendMove(const std::string& from, const std::string& to, bool isTargetFree)
{
    const auto source = splitRemotePath(from);
    const auto target = splitRemotePath(to);
    const bool isRename = source.folder == target.folder && isTargetFree;
    const auto result = send(from, [&](HVConnector& connector) {
        return isRename ? connector.renameRemoteItem(removeTrailingSeparator(source.folder), source.name, target.name)
                        : connector.renameOrMoveRemoteFile(from, to, !isTargetFree);
    });
    return result.isUnanswered && hasMoved(from, to).value_or(false) ? ServerResult{} : result;
}

void noteMove(HVFSEntry& node, const Place& target, const ModelLock& lock)
{
    HVRemoteFS::instance().leftBehind(lock).remove(node);
    serverIndex().place(node, target);
    node.stranded = false;
    takeServerPlace(node.shared_from_this(), Arrival::Overwrote, lock);
}

/// Whether the user has deleted the item since it was left behind.
bool isDeleted(const HVFSEntry& node)
{
    return node.parent == nullptr || node.tracking == Tracking::Unannounced;
}

/// A free temporary name: the one that the item has on the volume, if possible.
Place temporaryPlaceFor(const HVFSEntry& item, const EntryPtr& folder)
{
    ModelLock lock;
    Place place{folder, item.name};
    const auto path = serverPathOf(place, lock);
    lock.unlock();
    if (!isTemporaryName(place.name) || lookUpOnServer(path) != RemoteLookup::Absent)
        place.name = "moved.sb-" + Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    return place;
}

/// What became of an item that was left behind where a request is to destroy: it may be destroyed where it is, or
/// it has gone out of the way, or else `refusal` says why it stays there.
struct Secured {
    ServerResult refusal{};
    bool isExpendable = false;
};

ServerResult stuckInTheWay(const HVFSEntry& item, const ModelLock& lock)
{
    return {false, serverPathOf(item, lock) + " could not be renamed on the server and is in the way"};
}

/// Gets an item that was left behind out of harm's way: a file with a temporary name into the cache, anything else to a
/// temporary name in `safeFolder`, from where a later record fetches it.
///
/// Each refusal is worded where it arises: the user may rename or replace the item while the server is asked, so the
/// item's place afterwards need not be the one that was looked at.
Secured secure(const EntryPtr& item, const EntryPtr& safeFolder)
{
    ModelLock lock;
    if (!item->isDir && isDeleted(*item))
        return {.isExpendable = true};
    if (item->stranded && !mayFinishRename(*item, lock))
        return {stuckInTheWay(*item, lock)};
    if (item->stranded) { // its rename reaches the server now, and so clears the way
        lock.unlock();
        auto finished = finishRename(item);
        if (finished || finished.isConflict) // a conflict names the place where the look found another client's item
            return {std::move(finished)};
        return {underModelLock([&](const ModelLock& held) { return stuckInTheWay(*item, held); })};
    }
    const bool isScratchFile = !item->isDir && item->tracking == Tracking::Parked && item->queuedRecords == 0;
    const auto path = item->getFullPath();
    const auto known = sightingOf(*item);
    lock.unlock();
    if (isScratchFile && HVLocalFS::instance().fetchWholeFile(item)) {
        // What came must be what the volume knew there: anything else is another client's, and stays.
        lock.lock();
        if (known.size < 0 || item->cache.serverSize == known.size)
            return {.isExpendable = true};
        const auto serverPath = serverPathOf(*item, lock);
        logError("clearTheWay", "CONFLICT: ", serverPath, " has ", item->cache.serverSize,
                 " bytes on the server, which the volume never saw there. Leaving it alone");
        noteForeign(item->serverPlace, nullptr, lock);
        return {conflictAt(serverPath)};
    }

    if (!moveOnServer(item, temporaryPlaceFor(*item, safeFolder), path))
        return {underModelLock([&](const ModelLock& held) { return stuckInTheWay(*item, held); })};
    lock.lock();
    HVRemoteFS::instance().leftBehind(lock).add(item);
    return {};
}

/// A new folder with the name of one that could not be deleted is that very folder on the server.
bool takeOverFolder(HVFSEntry& undeleted, const EntryPtr& folder)
{
    const ModelLock lock;
    if (!undeleted.isDir || !undeleted.stranded || !isDeleted(undeleted) || !folder->isDir || folder->onServer)
        return false;
    // What the volume knew in it is in the new folder now, where no node stands for it.
    for (const auto& below : serverIndex().inside(undeleted))
        rememberTree(*below, lock);
    HVRemoteFS::instance().leftBehind(lock).handOver(undeleted, folder);
    forgetServerCopy(undeleted, lock);
    folder->onServer = true;
    return true;
}

/// Secures what was left behind inside a folder that is about to be destroyed.
ServerResult evacuate(const EntryPtr& folder)
{
    ModelLock lock;
    const auto safeFolder = folder->serverPlace.folder;
    for (const auto& item : HVRemoteFS::instance().leftBehind(lock).all()) {
        if (!item->onServer || !isInsideOnServer(*item, *folder, lock))
            continue;
        lock.unlock();
        const auto secured = secure(item, safeFolder);
        if (!secured.refusal)
            return secured.refusal;
        lock.lock();
        if (secured.isExpendable) { // the folder's delete takes it along: should that fail, it is still there
            rememberTree(*item, lock);
            forgetServerCopy(*item, lock);
        }
    }
    return {};
}

} // namespace

namespace {

/// Moves the item to a free temporary name in the folder: where the server's folder at the target holds the item, a
/// move onto it would take the item along.
ServerResult moveAside(const EntryPtr& node, const EntryPtr& folder)
{
    const Place aside{folder, "moved.sb-" + Poco::UUIDGenerator::defaultGenerator().createRandom().toString()};
    ModelLock lock;
    const auto from = serverPathOf(*node, lock);
    const auto to = serverPathOf(aside, lock);
    lock.unlock();
    logInfo("moveOnServer", "Moving ", from, " out of the way to ", to);
    auto result = sendMove(from, to, true);
    if (!result)
        return {false, result.errorText}; // where it is now stays unknown: the item is not followed there
    lock.lock();
    moveRemembered(from, to, lock);
    noteMove(*node, aside, lock);
    return {};
}

/// Spans the look and the move of one item, which waits for another's to end. Two uploads may each carry out the same
/// failed rename: the look of the one would meet the item that the other has just moved there, before the volume knows
/// that it has, and take it for another client's.
class MoveTurn {
public:
    explicit MoveTurn(const EntryPtr& movedNode) : node(movedNode.get())
    {
        ModelLock lock;
        modelChanged.wait(lock, [this] { return !underWay().contains(node); });
        underWay().insert(node);
    }
    MoveTurn(const MoveTurn&) = delete;
    MoveTurn& operator=(const MoveTurn&) = delete;
    ~MoveTurn()
    {
        const ModelLock lock;
        underWay().erase(node);
        modelChanged.notify_all();
    }

private:
    static std::set<const HVFSEntry*>& underWay() // guarded by modelMutex
    {
        static std::set<const HVFSEntry*> nodes;
        return nodes;
    }

    const HVFSEntry* node;
};

/// The move itself, while the item is marked as moving.
ServerResult carryOutMove(const Destruction& request, const Clearance& clearance, const std::string& displayName)
{
    const auto& node = request.subject;
    const auto& target = request.place;
    ModelLock lock;
    auto from = serverPathOf(*node, lock);
    const auto to = serverPathOf(target, lock);
    lock.unlock();
    const bool isTargetFree = clearance.isPlaceFree;
    if (from != to && !isTargetFree && (from.starts_with(to + '/') || startsWithNoCase(from, to + '/'))) {
        if (auto result = moveAside(node, target.folder); !result)
            return result;
        from = underModelLock([&](const ModelLock& held) { return serverPathOf(*node, held); });
    }
    if (from != to) {
        if (const auto result = sendMove(from, to, isTargetFree); !result)
            return settleFailure(request, clearance, result, underModelLock([&] { return sightingOf(*node); }));
        HVLocker::instance().renameLock(from, to, displayName);
    }
    noteArrival(to);
    if (node->isDir) // the listings of the folders in it are about paths that the server no longer has
        forgetSurveys();
    lock.lock();
    if (from != to && !isTargetFree) // what stood there has gone, with all that it held
        forgetRememberedTree(to, lock);
    moveRemembered(from, to, lock);
    noteMove(*node, target, lock);
    return {};
}

} // namespace

ServerResult unreachable(const std::string& serverPath)
{
    return {false, "The server gave no answer about " + serverPath, true};
}

RemoteLookup lookUpOnServer(const std::string& serverPath)
{
    HVRecord record;
    return HVUtil::instance().getFileInfoWrap(serverPath, record);
}

ServerResult createFolderOnServer(const std::string& folder, const std::string& name, const std::string& date)
{
    const auto result =
        send(folder, [&](HVConnector& connector) { return connector.createRemoteFolder(name, folder, date); });
    noteArrival(removeTrailingSeparator(folder) + '/' + name);
    return result.errorText.starts_with(kFolderExistsCode) ? ServerResult{} : result;
}

ServerResult moveOnServer(const EntryPtr& node, const Place& target, const std::string& displayName,
                          const HVFSEntry* spared)
{
    const Destruction request{.kind = Destroys::Move, .subject = node, .place = target, .spared = spared};
    const MoveTurn turn(node);
    for (;;) {
        ModelLock lock;
        const auto from = serverPathOf(*node, lock);
        const auto to = serverPathOf(target, lock);
        if (target.folder == node || isInsideOnServer(*target.folder, *node, lock))
            return {false, from + " can't be moved into itself"};
        lock.unlock();

        // Asked before the item is marked as moving: what lies in it need not wait for the server's answer.
        const auto clearance = askBeforeDestroying(request);
        if (!clearance)
            return clearance.refusal;

        const ServerMove move(node); // its end takes the model's lock
        lock.lock();
        const bool wasMoved = serverPathOf(*node, lock) != from || serverPathOf(target, lock) != to;
        const auto gate = askGate(request, lock);
        lock.unlock();
        if (wasMoved)
            continue; // another move got in between: the look is about other places now
        if (!gate)
            return gate.refusal;
        return carryOutMove(request, clearance, displayName);
    }
}

bool confirmMove(const UnconfirmedMove& move)
{
    ModelLock lock;
    if (!move.node->stranded) // a listing or a later record has settled it
        return true;
    const auto from = serverPathOf(*move.node, lock);
    const auto to = serverPathOf(move.target, lock);
    lock.unlock();

    const auto isMade = hasMoved(from, to);
    if (!isMade.value_or(false))
        return isMade.has_value();
    HVLocker::instance().renameLock(from, to, move.displayName);
    lock.lock();
    auto& node = *move.node;
    if (!node.stranded)
        return true;
    moveRemembered(from, to, lock);
    noteMove(node, move.target, lock);
    node.stranded = node.parent == nullptr || keyOf(placeOf(node)) != keyOf(normalizedServerPlace(node));
    if (node.stranded) // the volume has moved on since
        HVRemoteFS::instance().leftBehind(lock).add(move.node);
    return true;
}

bool mayFinishRename(const HVFSEntry& node, const ModelLock& /*lock*/)
{
    return node.stranded && node.onServer && !isDeleted(node) && node.tracking == Tracking::Followed &&
           node.parent->onServer;
}

ServerResult finishRename(const EntryPtr& node)
{
    ModelLock lock;
    if (!mayFinishRename(*node, lock))
        return {};
    const auto target = placeOf(*node);
    const auto path = node->getFullPath();
    lock.unlock();
    logInfo("finishRename", "Carrying out the rename of ", path, " that failed");
    auto result = moveOnServer(node, target, path);
    if (result.isConflict) { // the volume follows the server from now on, as after any conflict
        lock.lock();
        HVRemoteFS::instance().leftBehind(lock).remove(*node);
        node->stranded = false;
    }
    return result;
}

ServerResult deleteOnServer(const EntryPtr& node, const std::function<void()>& announce)
{
    ModelLock lock;
    const auto place = node->serverPlace;
    const auto path = serverPathOf(*node, lock);
    lock.unlock();
    if (!place.folder)
        return {false, path + " has no place on the server"};
    // The folder is ours, and stays where anything in it is not: a failed delete brings it back with what it holds.
    // What the user left behind in it is moved out only once the server has shown that.
    const auto clearance = askBeforeDestroying({.kind = Destroys::Delete, .subject = node, .place = place},
                                               [&] { return node->isDir ? evacuate(node) : ServerResult{}; });
    if (clearance.isPlaceFree)
        return {.wasAbsent = true};
    if (announce && clearance.hasItem)
        announce();
    if (!clearance)
        return clearance.refusal;

    const auto parts = splitRemotePath(path);
    HVLocker::instance().eraseUnusedLock(path);
    auto result =
        send(path, [&](HVConnector& connector) { return connector.deleteRemoteFile(parts.folder, parts.name); });
    if (result) {
        if (node->isDir)
            forgetSurveys();
        lock.lock();
        forgetRememberedTree(path, lock);
    }
    return result;
}

void forgetServerTree(HVFSEntry& node, const ModelLock& lock)
{
    for (const auto& below : serverIndex().inside(node))
        forgetServerTree(*below, lock);
    forgetServerCopy(node, lock);
}

void forgetServerCopy(HVFSEntry& node, const ModelLock& lock)
{
    HVRemoteFS::instance().leftBehind(lock).remove(node);
    node.onServer = false;
    node.stranded = false;
    node.cache.serverVersion = 0;
    node.cache.serverSize = -1;
}

void takeServerPlace(const EntryPtr& node, Arrival arrival, const ModelLock& lock)
{
    if (arrival == Arrival::Overwrote) // what lies in a folder that was there already stays as little known as it was
        forgetRemembered(node->serverPlace, lock);
    for (const auto& other : serverIndex().at(node->serverPlace)) {
        if (other == node)
            continue;
        if (arrival == Arrival::Overwrote) {
            forgetServerTree(*other, lock);
            continue;
        }
        for (const auto& below : serverIndex().inside(*other))
            serverIndex().place(*below, {node, below->serverPlace.name});
        HVRemoteFS::instance().leftBehind(lock).handOver(*other, node);
        forgetServerCopy(*other, lock);
    }
}

void guardWhatIsLeftIn(const HVFSEntry& folder, const ModelLock& lock)
{
    if (!folder.isDir)
        return;
    auto& leftBehind = HVRemoteFS::instance().leftBehind(lock);
    for (auto link : leftBehind.all()) {
        while (isInsideOnServer(*link, folder, lock)) {
            link = link->serverPlace.folder;
            if (!isDeleted(*link))
                continue; // it was left behind itself
            link->onServer = link->stranded = true;
            leftBehind.add(link);
        }
    }
}

ClearedWay clearTheWay(const EntryPtr& node, const Place& place, const EntryPtr& replaced)
{
    ModelLock lock;
    auto occupant = HVRemoteFS::instance().leftBehind(lock).at(place);
    const bool isReplacedThere =
        replaced && replaced->onServer && keyOf(normalizedServerPlace(*replaced)) == keyOf(place);
    lock.unlock();

    if (isReplacedThere)
        return {replaced->isDir ? evacuate(replaced) : ServerResult{}, replaced};
    if (!occupant || occupant == node || takeOverFolder(*occupant, node))
        return {};
    const auto secured = secure(occupant, place.folder);
    if (!secured.refusal)
        return {secured.refusal};
    if (!secured.isExpendable)
        return {};
    if (!node->isDir)
        return {{}, occupant};

    // A folder can't be made over a file.
    auto result = deleteOnServer(occupant);
    lock.lock();
    if (result)
        forgetServerCopy(*occupant, lock);
    return {std::move(result)};
}

} // namespace Havena
