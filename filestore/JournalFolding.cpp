#include "filestore/JournalQueue.h"

#include "core/Log.h"
#include "core/Paths.h"

// How each change becomes records, and what it makes needless of those before it.

namespace Havena {
namespace {

constexpr auto kIntakeTag = "addJournalEntry";

/// Programs build a new version in such a folder. Everything inside is temporary, whatever its own name.
bool isInSafeSaveFolder(std::string_view path)
{
    return path.find(".sb-") != std::string_view::npos;
}

} // namespace

void JournalQueue::addCreation(const EntryPtr& node)
{
    if (const auto path = node->getFullPath(); !isTemporaryName(path))
        announce(node, node->isDir ? OpType::CreateFolder : OpType::CreateFile, path);
}

void JournalQueue::addWrite(const EntryPtr& file, LockReference lock)
{
    const auto path = file->getFullPath();
    if (file->parent == nullptr || isTemporaryName(path))
        return; // `awaitsQueueing` stays set for the day when it gets a real name
    file->cache.awaitsQueueing = false;

    auto& write = pending[file.get()].write;
    if (write) {
        logTrace(kIntakeTag, "Skipping entering write rec in journal for ", path);
        ++foldedWriteCount;
    } else {
        write = push(OpType::Write, file, placeOf(*file), path);
    }
    if (lock) {
        write->lock = std::move(lock);
        write->pathLocked = true;
    }
}

void JournalQueue::addDelete(const EntryPtr& node, const Place& place, const std::string& path, bool implied)
{
    if (const auto record = remove(node, place, path, OpType::Delete))
        record->implied = implied;
}

void JournalQueue::addRename(const EntryPtr& node, const Place& from, const std::string& fromPath,
                             LockReference fromLock, LockReference toLock)
{
    const auto path = node->getFullPath();
    RecordPtr record;
    if (isHiddenName(from.name))
        cancelHiding(node);
    if (!node->isDir && isHiddenName(node->name)) {
        record = remove(node, from, fromPath, OpType::Rename);
        node->tracking = Tracking::Unannounced;
        if (record)
            record->hides = true;
    } else if (const auto creation = pending.contains(node.get()) ? pending[node.get()].creation : nullptr;
               creation && !node->isDir) {
        record = announceAnew(node, creation->op, fromPath);
    } else if (!creation || !foldIntoFolderCreation(node, from)) {
        const bool hadRealName = node->tracking == Tracking::Followed;
        record = follow(node, fromPath);
        if (record && hadRealName) {
            record->source.emplace(from);
            noteVacated(from, *record);
            if (record->parks && !node->isDir)
                parkedFrom[node] = from;
        }
    }

    if (record) {
        record->toPath = path;
        record->pathLocked = static_cast<bool>(fromLock);
        record->lock = std::move(fromLock);
        record->toLock = std::move(toLock);
    }
    if (node->isDir && isInSafeSaveFolder(fromPath) && !isInSafeSaveFolder(path))
        announceContent(*node);
}

/// The server never had the file: it gets it under the new name. That is a new record at the end of the queue, since
/// the records ahead may still need the name.
RecordPtr JournalQueue::announceAnew(const EntryPtr& file, OpType op, const std::string& fromPath)
{
    withdrawUploads(file);
    file->tracking = Tracking::Unannounced;
    const auto path = file->getFullPath();
    return isTemporaryName(path) ? nullptr : announce(file, op, op == OpType::Rename ? fromPath : path);
}

/// A hidden file that gets its name back before the server has heard of the delete is simply kept.
void JournalQueue::cancelHiding(const EntryPtr& file)
{
    const auto entry = pendingDeletes.find(keyOf(placeOf(*file)));
    if (entry == pendingDeletes.end() || entry->second->node != file)
        return;
    cancel(entry->second);
    pendingDeletes.erase(entry);
    file->tracking = Tracking::Parked;
    file->cache.awaitsQueueing = file->cache.hasUnsentContent();
}

/// Queues the first record of an item that the server does not have.
RecordPtr JournalQueue::announce(const EntryPtr& node, OpType op, const std::string& path)
{
    const auto place = placeOf(*node);
    announceFolder(place.folder);
    auto record = push(op, node, place, path);
    takeOverName(*record);
    pending[node.get()].creation = record;
    node->tracking = Tracking::Followed;
    if (node->cache.openHandles == 0)
        node->cache.awaitsQueueing = false;
    return record;
}

/// A folder with a temporary name goes to the server after all once something real is put into it.
void JournalQueue::announceFolder(const EntryPtr& folder)
{
    if (folder->tracking == Tracking::Unannounced)
        announce(folder, OpType::CreateFolder, folder->getFullPath());
}

/// Catches up on all that was done in a safe-save folder, now that it has a real name.
void JournalQueue::announceContent(const HVFSEntry& folder)
{
    for (const auto& [name, child] : folder.children()) {
        const auto path = child->getFullPath();
        if (isInSafeSaveFolder(path))
            continue;
        if (child->tracking == Tracking::Followed) {
            if (child->cache.awaitsQueueing && child->cache.openHandles == 0)
                addWrite(child, {});
        } else if (child->tracking == Tracking::Unannounced) {
            addCreation(child);
        } else if (!isTemporaryName(path)) {
            follow(child, path)->toPath = path;
        }
        announceContent(*child);
    }
}

/// Queues what takes the server's item to the node's new name. Null when the server is not concerned.
RecordPtr JournalQueue::follow(const EntryPtr& node, const std::string& fromPath)
{
    const auto path = node->getFullPath();
    const bool isTemporary = isTemporaryName(path);
    if (node->tracking == Tracking::Unannounced) {
        if (isTemporary)
            return nullptr;
        return node->isDir ? announce(node, OpType::CreateFolder, path) : announce(node, OpType::Rename, fromPath);
    }

    if (const auto known = pending.find(node.get()); known != pending.end())
        known->second.creation.reset(); // it runs under the old name, whatever comes next
    if (!isTemporary)
        announceFolder(placeOf(*node).folder);
    auto record = push(OpType::Rename, node, placeOf(*node), fromPath);
    record->parks = isTemporary;
    node->tracking = isTemporary ? Tracking::Parked : Tracking::Followed;
    if (!isTemporary) {
        takeOverName(*record);
        parkedFrom.erase(node);
        if (node->cache.awaitsQueueing && node->cache.openHandles == 0)
            addWrite(node, {});
    }
    return record;
}

/// A folder that is yet to be created is created under its new name right away. Its record must stay ahead of those of
/// its content, so the name has to be free from there on.
bool JournalQueue::foldIntoFolderCreation(const EntryPtr& folder, const Place& from)
{
    auto& creation = *pending[folder.get()].creation;
    const auto place = placeOf(*folder);
    const auto path = folder->getFullPath();
    if (place.folder != from.folder || isTemporaryName(path) || lastVacated[place.folder.get()] > creation.number)
        return false;
    logInfo("renameJournalUpto", HVUtil::operationName(creation.op), " : ", creation.path, " ===> ", path);
    creation.path = path;
    creation.place.emplace(place);
    takeOverName(creation);
    return true;
}

/// A record that puts an item where another is to be deleted overwrites that one instead: the server then keeps its
/// history, and is never without the file.
void JournalQueue::takeOverName(JournalRecord& record)
{
    const auto entry = pendingDeletes.extract(keyOf(record.place->place));
    if (!entry)
        return;
    const auto& deletion = entry.mapped();
    if (record.op == OpType::CreateFolder || deletion->node->isDir != record.node->isDir)
        return;
    if (record.op == OpType::CreateFile)
        logInfo(kIntakeTag, "Skipping delete of ", deletion->path, " due to file creation");
    else if (!deletion->implied)
        logInfo("renameJournalUpto", "Deleting file RENAMEUPTO DELETE SKIP : ", deletion->path);
    record.replaces = deletion->node;
    record.takenAlong = std::move(deletion->takenAlong);
    cancel(deletion);
}

/// Queues what removes the server's item. Null when there is nothing to remove, or another record sees to it.
RecordPtr JournalQueue::remove(const EntryPtr& node, const Place& place, const std::string& path, OpType op)
{
    if (withdrawUploads(node)) {
        logInfo(kIntakeTag, "Skipping create of ", path, " due to file deletion");
        return nullptr;
    }
    if (node->tracking == Tracking::Unannounced)
        return nullptr;
    // What takes the place of a server file with a temporary name is never uploaded, so that file must stay.
    if (node->tracking == Tracking::Followed && !node->isDir && isTemporaryName(place.name))
        return nullptr;

    auto realPlace = place;
    if (auto parked = parkedFrom.extract(node)) {
        realPlace = std::move(parked.mapped());
        if (handOverToSuccessor(node, realPlace))
            return nullptr;
    }
    auto takenAlong = node->isDir ? coalesceDeletes(*node) : std::vector<EntryPtr>{};
    auto record = push(op, node, realPlace, path);
    record->takenAlong = std::move(takenAlong);
    noteVacated(realPlace, *record);
    const bool isNameFree = !realPlace.folder->children().contains(realPlace.name);
    if (isNameFree && (node->tracking == Tracking::Followed || !node->isDir))
        pendingDeletes[keyOf(realPlace)] = record;
    return record;
}

/// The end of a safe save: the old version, set aside under a temporary name, is deleted, and the new one is waiting to
/// be uploaded over it.
bool JournalQueue::handOverToSuccessor(const EntryPtr& file, const Place& realPlace)
{
    const auto successor = pending.find(realPlace.folder->findChild(realPlace.name).get());
    const auto creation = successor == pending.end() ? nullptr : successor->second.creation;
    if (!creation || creation->node->isDir || creation->replaces)
        return false;
    creation->replaces = file;
    return true;
}

/// Cancels a file's queued uploads. Answers whether its creation was among them.
bool JournalQueue::withdrawUploads(const EntryPtr& file)
{
    const auto known = pending.extract(file.get());
    if (!known || file->isDir)
        return false;
    const auto& [creation, write] = known.mapped();
    if (write)
        cancel(write);
    if (creation)
        creation->replaces ? turnIntoDelete(creation) : cancel(creation);
    return creation != nullptr;
}

/// The item that a withdrawn upload was to overwrite must go all the same.
void JournalQueue::turnIntoDelete(const RecordPtr& creation)
{
    const auto place = creation->place->place;
    auto replaced = creation->replaces;
    auto takenAlong = std::move(creation->takenAlong);
    count(*creation, -1);
    creation->retire();
    creation->takenAlong = std::move(takenAlong);
    creation->path = creation->op == OpType::Rename ? creation->toPath : creation->path;
    creation->op = OpType::Delete;
    creation->implied = true;
    creation->place.emplace(place);
    ++replaced->queuedRecords;
    creation->node = std::move(replaced);
    count(*creation, 1);
    noteVacated(place, *creation);
    pendingDeletes[keyOf(place)] = creation;
}

/// The server deletes a folder with its content. Answers the items whose deletes it takes along.
std::vector<EntryPtr> JournalQueue::coalesceDeletes(const HVFSEntry& folder)
{
    std::vector<EntryPtr> takenAlong;
    auto inside = pendingDeletes.lower_bound({&folder, ""});
    while (inside != pendingDeletes.end() && inside->first.first == &folder) {
        // One that was left behind by a rename is not where the volume had it.
        if (auto& record = *inside->second; record.node->tracking == Tracking::Followed && !record.node->stranded) {
            takenAlong.push_back(record.node);
            std::move(record.takenAlong.begin(), record.takenAlong.end(), std::back_inserter(takenAlong));
            cancel(inside->second);
        }
        inside = pendingDeletes.erase(inside);
    }
    return takenAlong;
}

void JournalQueue::noteVacated(const Place& place, const JournalRecord& record)
{
    auto& last = lastVacated[place.folder.get()];
    last = std::max(last, record.number);
}

} // namespace Havena
