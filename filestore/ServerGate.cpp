#include "filestore/ServerGate.h"

#include "core/Paths.h"

#include <algorithm>

namespace Havena {
namespace {

/// Visits what the server has below the folder's item, at any depth, until `visit` says stop.
bool anyBelow(const HVFSEntry& folder, const std::function<bool(const EntryPtr&)>& visit)
{
    for (const auto& node : serverIndex().inside(folder)) {
        if (visit(node) || anyBelow(*node, visit))
            return true;
    }
    return false;
}

/// The first item that the volume shows, among the nodes and all that the server has below them, but for those spared.
EntryPtr shownAmong(const std::vector<EntryPtr>& nodes, const HVFSEntry* subject, const HVFSEntry* spared)
{
    EntryPtr blocker;
    const auto isBlocker = [&](const EntryPtr& node) {
        if (node.get() == subject || node.get() == spared || !isShown(*node))
            return false;
        blocker = node;
        return true;
    };
    for (const auto& node : nodes) {
        if (isBlocker(node) || (node.get() != subject && anyBelow(*node, isBlocker)))
            return blocker;
    }
    return nullptr;
}

} // namespace

void ServerIndex::place(HVFSEntry& node, Place serverPlace)
{
    if (node.serverPlace.folder) {
        if (const auto old = entries.find(keyOf(node)); old != entries.end()) {
            std::erase_if(old->second, [&](const auto& entry) {
                const auto held = entry.lock();
                return !held || held.get() == &node;
            });
            if (old->second.empty())
                entries.erase(old);
        }
    }
    node.serverPlace = std::move(serverPlace);
    if (!node.serverPlace.folder)
        return;
    entries[keyOf(node)].push_back(node.weak_from_this());
    // Nodes that have gone leave entries behind; now and then they are swept away, at a cost that is shared out.
    if (++additions > std::max<std::size_t>(entries.size(), 1024))
        sweep();
}

std::vector<EntryPtr> ServerIndex::at(const Place& place) const
{
    const Key key{place.folder.get(), toNfc(place.name).value_or(place.name)};
    const auto found = entries.find(key);
    return found == entries.end() ? std::vector<EntryPtr>{} : liveAt(key, found->second);
}

std::vector<EntryPtr> ServerIndex::inside(const HVFSEntry& folder) const
{
    std::vector<EntryPtr> nodes;
    for (auto item = entries.lower_bound({&folder, ""}); item != entries.end() && item->first.first == &folder;
         ++item) {
        auto live = liveAt(item->first, item->second);
        nodes.insert(nodes.end(), live.begin(), live.end());
    }
    return nodes;
}

ServerIndex::Key ServerIndex::keyOf(const HVFSEntry& node)
{
    const auto& [folder, name] = node.serverPlace;
    return {folder.get(), toNfc(name).value_or(name)};
}

std::vector<EntryPtr> ServerIndex::liveAt(const Key& key, const Entries& found) const
{
    std::vector<EntryPtr> nodes;
    for (const auto& entry : found) {
        if (auto node = entry.lock(); node && node->onServer && node->serverPlace.folder.get() == key.first)
            nodes.push_back(std::move(node));
    }
    return nodes;
}

void ServerIndex::sweep()
{
    additions = 0;
    for (auto item = entries.begin(); item != entries.end();) {
        std::erase_if(item->second, [](const auto& entry) { return entry.expired(); });
        item = item->second.empty() ? entries.erase(item) : std::next(item);
    }
}

ServerIndex& serverIndex()
{
    static ServerIndex index;
    return index;
}

bool isShown(const HVFSEntry& node)
{
    const auto* top = &node;
    while (top->parent != nullptr)
        top = top->parent;
    return top->name.empty(); // only the root has no name
}

GateVerdict mayDestroyAt(const Place& place, const HVFSEntry* subject, const HVFSEntry* spared,
                         const ModelLock& /*lock*/)
{
    return {shownAmong(serverIndex().at(place), subject, spared)};
}

GateVerdict mayDelete(const HVFSEntry& subject, const ModelLock& /*lock*/)
{
    auto sharers = serverIndex().at(subject.serverPlace);
    if (auto blocker = shownAmong(sharers, &subject, nullptr))
        return {blocker};
    EntryPtr blocker;
    anyBelow(subject, [&](const EntryPtr& node) {
        if (isShown(*node))
            blocker = node;
        return blocker != nullptr;
    });
    return {blocker};
}

GateVerdict mayMakeFolderAt(const Place& place, const HVFSEntry& folder, const ModelLock& /*lock*/)
{
    for (const auto& node : serverIndex().at(place)) {
        if (node.get() != &folder && node->isDir && isShown(*node))
            return {node};
    }
    return {};
}

} // namespace Havena
