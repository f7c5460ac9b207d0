/*
 * Works out where the server has each node and keeps that path steady while a request uses it.
 * `PinnedPath` counts a pin on the node and every server folder above it, and `ServerMove` marks
 * its node as moving; each waits for the other through the model's lock and condition variable.
 * `LeftBehind` keeps nodes by server folder and name, and can pass them from one folder's node to
 * another's.
 */
#include "filestore/ServerPlaces.h"

#include "core/AbandonedAnswer.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/ServerGate.h"
#include "shared/connector/HVConnector.h"

#include <algorithm>
#include <atomic>

namespace Havena {
namespace {

HVFSEntry* serverFolderOf(const HVFSEntry& node)
{
    // A node without a server place of its own is taken to be where the volume has it.
    return node.serverPlace.folder ? node.serverPlace.folder.get() : node.parent;
}

std::vector<EntryPtr> serverChainOf(const EntryPtr& node)
{
    std::vector<EntryPtr> chain;
    for (auto* link = node.get(); link != nullptr; link = serverFolderOf(*link))
        chain.push_back(link->shared_from_this());
    return chain;
}

/// How many folders the server has the item in.
std::size_t serverDepthOf(const HVFSEntry& node)
{
    std::size_t depth = 0;
    for (const auto* above = serverFolderOf(node); above != nullptr; above = serverFolderOf(*above))
        ++depth;
    return depth;
}

/// When a request last waited in vain for a move, or else zero.
std::atomic<Clock::rep> waitedInVain{0};

} // namespace

bool isMoveOverdue()
{
    const auto since = waitedInVain.load();
    // For this long after a request gave up on a move, others that answer the kernel fail at once
    // instead of each waiting the full time.
    return since != 0 && Clock::now() - Clock::time_point(Clock::duration(since)) < kLongestServerWait;
}

std::string serverPathOf(const HVFSEntry& node, const ModelLock& lock)
{
    if (node.serverPlace.folder)
        return serverPathOf(node.serverPlace, lock);
    // The two overloads call each other up to the root, whose path is empty: "b" in "a" in the
    // root gives "/a/b".
    return node.parent == nullptr ? "" : serverPathOf(placeOf(node), lock);
}

std::string serverPathOf(const Place& place, const ModelLock& lock)
{
    return serverPathOf(*place.folder, lock) + '/' + place.name;
}

bool isInsideOnServer(const HVFSEntry& node, const HVFSEntry& folder, const ModelLock& /*lock*/)
{
    for (const auto* above = serverFolderOf(node); above != nullptr; above = serverFolderOf(*above)) {
        if (above == &folder)
            return true;
    }
    return false;
}

Place normalizedServerPlace(const HVFSEntry& node)
{
    return {node.serverPlace.folder, toNfc(node.serverPlace.name).value_or("")};
}

PinnedPath::PinnedPath(const EntryPtr& node)
{
    ModelLock lock;
    const auto isStill = [&] {
        // Gathered anew at each wake-up, since a move that has ended may have changed the folders
        // above.
        pinned = serverChainOf(node);
        return std::none_of(pinned.begin(), pinned.end(), [](const EntryPtr& link) { return link->moving; });
    };
    // A move may be held up for long by a server that says nothing; a request does not wait for it longer than for an
    // answer of its own.
    if (!isAnsweringTheKernel()) {
        modelChanged.wait(lock, isStill);
    } else if (!isStill()) {
        const bool mayWait = !HVConnector::isServerSilent() && !isMoveOverdue();
        if (!mayWait || !modelChanged.wait_for(lock, kLongestServerWait, isStill)) {
            logError("PinnedPath", "A move on the server has not ended in time for ", serverPathOf(*node, lock));
            waitedInVain = Clock::now().time_since_epoch().count();
            // Nothing has been pinned yet, so the chain is emptied lest `release()` take away pins
            // that were never added.
            pinned.clear();
            return;
        }
    }
    held = true;
    // Path and pins are taken under one hold of the lock, so no move can begin in between and make
    // the path stale.
    serverPath = serverPathOf(*node, lock);
    onServer = node->onServer;
    for (const auto& link : pinned)
        ++link->pins;
}

void PinnedPath::release()
{
    const ModelLock lock;
    // The exchange leaves the list empty, so a second call does nothing.
    for (const auto& link : std::exchange(pinned, {})) {
        if (--link->pins == 0 && link->moving)
            modelChanged.notify_all();
    }
}

ServerMove::ServerMove(EntryPtr movedNode) : node(std::move(movedNode))
{
    ModelLock lock;
    modelChanged.wait(lock, [this] { return !node->moving; }); // two moves of one item would race
    // Set before waiting for the pins, so that new requests hold back and the count can only fall.
    // A thread that still holds a pin on this node must not start the move: it would wait for
    // itself.
    node->moving = true;
    modelChanged.wait(lock, [this] { return node->pins == 0; });
}

ServerMove::~ServerMove()
{
    const ModelLock lock;
    node->moving = false;
    modelChanged.notify_all();
}

void LeftBehind::add(const EntryPtr& node)
{
    if (!node->onServer)
        return;
    const auto place = normalizedServerPlace(*node);
    // The first item at a place stays; a later one with the same key is not added.
    items.try_emplace(keyOf(place), node, place);
}

void LeftBehind::remove(const HVFSEntry& node)
{
    const auto found = items.find(keyOf(normalizedServerPlace(node)));
    // Another node may hold the entry under this key, and it must stay.
    if (found != items.end() && found->second.node.get() == &node)
        items.erase(found);
}

void LeftBehind::handOver(const HVFSEntry& folder, const EntryPtr& successor)
{
    // The key holds the folder's address, so each item is taken out and entered again under the
    // successor. That must be a different node, or the loop would keep finding the same entry. The
    // search restarts each time because the erase invalidates the iterator.
    auto inside = items.lower_bound({&folder, ""});
    while (inside != items.end() && inside->first.first == &folder) {
        const auto node = inside->second.node;
        items.erase(inside);
        serverIndex().place(*node, {successor, node->serverPlace.name});
        add(node);
        inside = items.lower_bound({&folder, ""});
    }
}

EntryPtr LeftBehind::at(const Place& place) const
{
    const auto found = items.find(keyOf(place));
    return found == items.end() ? nullptr : found->second.node;
}

std::vector<EntryPtr> LeftBehind::all() const
{
    std::vector<std::pair<std::size_t, EntryPtr>> byDepth;
    byDepth.reserve(items.size());
    for (const auto& [key, item] : items)
        byDepth.emplace_back(serverDepthOf(*item.node), item.node);
    // Sorted by depth, a folder comes before whatever the server has inside it; items of equal
    // depth keep the map's order.
    std::ranges::stable_sort(byDepth, {}, &std::pair<std::size_t, EntryPtr>::first);
    std::vector<EntryPtr> nodes;
    nodes.reserve(byDepth.size());
    for (auto& [depth, node] : byDepth)
        nodes.push_back(std::move(node));
    return nodes;
}

} // namespace Havena
