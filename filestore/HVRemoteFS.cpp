#include "filestore/HVRemoteFS.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/ServerClearance.h"
#include "filestore/ServerGate.h"

#include <ctime>

namespace Havena {

HVRemoteFS& HVRemoteFS::instance()
{
    static auto& tree = *new HVRemoteFS; // never destroyed, like the services that use it
    return tree;
}

void HVRemoteFS::initialize()
{
    logInfo(__func__);
    listingSemaphore.resume();

    const std::lock_guard names(namesMutex);
    const ModelLock lock;
    leftBehindItems.clear();
    serverIndex().clear();
    clearRemembered(lock);
    if (root)
        root->discard();
    root = std::make_shared<HVFSEntry>();
    root->isDir = true;
    root->writable = false;
    root->onServer = true;
}

void HVRemoteFS::abort()
{
    logInfo(__func__);
    listingSemaphore.abort();
}

HVRemoteFS::Walk HVRemoteFS::walk(std::string_view path) const
{
    if (!root)
        return {};
    const EntryPtr* node = &root;
    while (!path.empty()) {
        const auto name = path.substr(0, path.find('/'));
        path.remove_prefix(std::min(name.size() + 1, path.size()));
        if (name.empty())
            continue;
        const auto child = (*node)->children().find(name);
        if (child == (*node)->children().end())
            return {*node, false};
        node = &child->second;
    }
    return {*node, true};
}

EntryPtr HVRemoteFS::lookupNode(std::string_view path, const ModelLock& /*lock*/) const
{
    auto end = walk(path);
    return end.arrived ? std::move(end.node) : nullptr;
}

bool HVRemoteFS::isWriteable(const std::string& path, const ModelLock& /*lock*/) const
{
    if (isTemporaryName(path))
        return true;
    const auto nearest = walk(path).node;
    return nearest && nearest->writable;
}

bool HVRemoteFS::isRemovable(const std::string& path, const ModelLock& lock) const
{
    const auto node = lookupNode(path, lock);
    const bool isTopFolder = node && node->parent == root.get() && node->tracking == Tracking::Followed;
    return !isTopFolder && isWriteable(path, lock);
}

void HVRemoteFS::forEachNode(const ModelLock& /*lock*/, const std::function<void(HVFSEntry&)>& visit) const
{
    if (root)
        root->forEachNode(visit);
}

OutPayload<EntryPtr> HVRemoteFS::findNode(std::string_view path)
{
    for (;;) {
        ModelLock lock;
        auto end = walk(path);
        if (end.arrived)
            return std::move(end.node);
        if (!end.node || !end.node->isDir || end.node->folderData().listed)
            return std::errc::no_such_file_or_directory;
        lock.unlock();
        if (!loadListingFromServer(end.node))
            return std::errc::io_error;
    }
}

OutPayload<EntryPtr> HVRemoteFS::getChildren(std::string_view path, bool refreshHint)
{
    auto found = findNode(path);
    if (!found)
        return found;
    auto& folder = *found.value;

    ModelLock lock;
    if (!folder.isDir)
        return std::errc::not_a_directory;
    if (refreshHint) {
        auto& counter = folder.changeFolderData().refreshCounter;
        counter = (counter + 1) % kHintsPerRefresh;
    }
    const bool wasListed = folder.folderData().listed;
    if (wasListed && !(refreshHint && folder.folderData().refreshCounter == 0))
        return found;
    lock.unlock();

    if (!loadListingFromServer(found.value) && !wasListed)
        return std::errc::io_error;
    return found;
}

bool HVRemoteFS::renameModelCheck(const std::string& from, const std::string& to, const ModelLock& lock) const
{
    for (const auto& path : {from, to}) {
        if (!isRemovable(path, lock)) {
            logError("renameModelCheckInternal", path, " does not have permission to modify. Rejecting rename ");
            return false;
        }
    }
    return true;
}

EntryPtr HVRemoteFS::addToModel(const Place& place, bool isDir, const ModelLock& /*lock*/)
{
    auto node = std::make_shared<HVFSEntry>();
    node->name = place.name;
    node->isDir = isDir;
    if (isDir) // the server has nothing in it yet
        node->changeFolderData().listed = true;
    node->modifiedTime = std::time(nullptr);
    node->tracking = Tracking::Unannounced;
    place.folder->addChild(node);
    return node;
}

void HVRemoteFS::removeFromModel(HVFSEntry& node, const ModelLock& /*lock*/)
{
    logInfo(__func__, "Deleting ", node.name, " in path ", node.parent->getFullPath());
    node.discard();
}

void HVRemoteFS::renameModel(const EntryPtr& node, const Place& target, const ModelLock& /*lock*/)
{
    node->parent->removeChild(*node);
    node->name = target.name;
    target.folder->addChild(node);
}

} // namespace Havena
