/*
 * Decides whether a request may destroy a server item without taking along something the volume
 * still shows. An index maps each server folder and normalized name to the nodes that stand there,
 * and the verdicts walk it downwards. That walk follows server places, while `isShown()` climbs
 * the volume's parents, so a node shown in one folder is still found in another where the server
 * has it. The index is shared state, used under the model's lock.
 */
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
        // The subject's branch is skipped whole. Of the spared item only the node itself is
        // excused: a shown node that the server has below it still blocks.
        if (isBlocker(node) || (node.get() != subject && anyBelow(*node, isBlocker)))
            return blocker;
    }
    return nullptr;
}

} // namespace

void ServerIndex::place(HVFSEntry& node, Place serverPlace)
{
    // The old entry has to go before the new place is set, since its key is read from the node.
    // Dead entries under that key go with it.
    if (node.serverPlace.folder) {
        const auto [from, to] = entries.equal_range(keyOf(node));
        for (auto entry = from; entry != to;) {
            const auto held = entry->second.lock();
            entry = !held || held.get() == &node ? entries.erase(entry) : std::next(entry);
        }
    }
    node.serverPlace = std::move(serverPlace);
    if (!node.serverPlace.folder)
        return;
    entries.emplace(keyOf(node), node.weak_from_this());
    // Nodes that have gone leave entries behind; now and then they are swept away, at a cost that is shared out.
    if (++additions > std::max<std::size_t>(entries.size(), 1024))
        sweep();
}

std::vector<EntryPtr> ServerIndex::at(const Place& place) const
{
    const auto [from, to] = entries.equal_range({place.folder.get(), toNfc(place.name).value_or(place.name)});
    return liveIn(from, to);
}

std::vector<EntryPtr> ServerIndex::inside(const HVFSEntry& folder) const
{
    // The empty name sorts before all others, so this finds the folder's first entry.
    auto to = entries.lower_bound({&folder, ""});
    const auto from = to;
    while (to != entries.end() && to->first.first == &folder)
        ++to;
    return liveIn(from, to);
}

ServerIndex::Key ServerIndex::keyOf(const HVFSEntry& node)
{
    const auto& [folder, name] = node.serverPlace;
    return {folder.get(), toNfc(name).value_or(name)};
}

std::vector<EntryPtr> ServerIndex::liveIn(Entries::const_iterator from, Entries::const_iterator to)
{
    std::vector<EntryPtr> nodes;
    for (auto entry = from; entry != to; ++entry) {
        auto node = entry->second.lock();
        if (node && node->onServer && node->serverPlace.folder.get() == entry->first.first)
            nodes.push_back(std::move(node));
    }
    return nodes;
}

// With a steady 300 entries the 1025th addition sweeps, with 5000 the 5001st, so each full pass is
// paid for by at least as many additions.
void ServerIndex::sweep()
{
    additions = 0;
    std::erase_if(entries, [](const auto& entry) { return entry.second.expired(); });
}

ServerIndex& serverIndex()
{
    static ServerIndex index;
    return index;
}

bool isShown(const HVFSEntry& node)
{
    const auto* top = &node;
    // A node taken out of the tree ends at a top that still has its name.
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
    // This pass leaves out what lies below the subject, which the walk after it covers.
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
        // Only another folder blocks; a file's node there does not, and nothing below is looked
        // at.
        if (node.get() != &folder && node->isDir && isShown(*node))
            return {node};
    }
    return {};
}

} // namespace Havena
