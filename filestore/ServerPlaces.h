#pragma once

#include "filestore/HVFSEntry.h"

#include <map>
#include <string>
#include <vector>

// Where the server has the volume's items right now. Until the journal has caught up, that is not where the volume
// shows them.

namespace Havena {

/// The path under which the server has the item, or else would get it. The root's is empty.
std::string serverPathOf(const HVFSEntry& node, const ModelLock& lock);
std::string serverPathOf(const Place& place, const ModelLock& lock);

/// Whether the server has `node` somewhere below `folder`.
bool isInsideOnServer(const HVFSEntry& node, const HVFSEntry& folder, const ModelLock& lock);

/// Whether a request has lately waited in vain for a move. Until a request's longest wait has passed since, the next
/// ones don't wait for one: the move is most likely held up by a server that says nothing.
[[nodiscard]] bool isMoveOverdue();

/// A node's server path that stays true while this object lives: the journal moves neither the item nor a folder above
/// it. Without it, a request that races a swap of two names would fetch the other file.
class PinnedPath {
public:
    /// Waits for a move that is under way. A request waits no longer than it would for the server, and not at all while
    /// the server is silent or a move is overdue; then nothing is pinned, and the item counts as not on the server.
    explicit PinnedPath(const EntryPtr& node);
    PinnedPath(const PinnedPath&) = delete;
    PinnedPath& operator=(const PinnedPath&) = delete;
    ~PinnedPath() { release(); }

    /// Lets go early, once the server has found the item.
    void release();

    [[nodiscard]] const std::string& path() const { return serverPath; }
    [[nodiscard]] bool isOnServer() const { return onServer; }
    /// False when the wait for a move has run out: the request goes on as if the server had not answered.
    [[nodiscard]] bool isHeld() const { return held; }

private:
    std::vector<EntryPtr> pinned;
    std::string serverPath;
    bool onServer = false;
    bool held = false;
};

/// Spans the server call that moves an item. Waits for another move of the item and for the pins at or below it, and
/// holds new ones back.
class ServerMove {
public:
    explicit ServerMove(EntryPtr movedNode);
    ServerMove(const ServerMove&) = delete;
    ServerMove& operator=(const ServerMove&) = delete;
    ~ServerMove();

private:
    EntryPtr node;
};

/// The items that the server keeps under a name which the volume has given up: those renamed to a temporary name, and
/// those whose rename has failed. Listings must not show them twice, and later records must not destroy them.
/// Guarded by `modelMutex`.
class LeftBehind {
public:
    /// Both go by the node's present server place.
    void add(const EntryPtr& node);
    void remove(const HVFSEntry& node);
    void clear() { items.clear(); }
    /// What lies in `folder` lies in `successor` from now on, which stands for the same folder of the server.
    void handOver(const HVFSEntry& folder, const EntryPtr& successor);

    [[nodiscard]] EntryPtr at(const Place& place) const;
    /// Each folder before what the server has in it, so that a folder which shows again takes along what was left in
    /// it, and what lies in it is not taken for an item of its own.
    [[nodiscard]] std::vector<EntryPtr> all() const;

private:
    struct Item {
        Item(EntryPtr itemNode, Place place) : node(std::move(itemNode)), claim(std::move(place)) {}

        EntryPtr node;
        NameClaim claim;
    };

    std::map<PlaceKey, Item> items;
};

/// The server's place of a node, in the volume's spelling.
Place normalizedServerPlace(const HVFSEntry& node);

} // namespace Havena
