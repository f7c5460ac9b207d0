#pragma once

#include "filestore/HVFSEntry.h"

#include <map>
#include <string>
#include <vector>

// The one gate that every request which destroys something on the server passes: a delete, an upload, and a move that
// overwrites. It knows where each of the volume's items is on the server, whatever the volume shows meanwhile, and lets
// nothing destroy the server's copy of an item that the volume still shows through a name that now stands for something
// else. It also keeps two of the volume's items from standing for one of the server's.

namespace Havena {

/// Every node's server place, so that the nodes standing for the server's item at a place can be found, and those
/// below a folder's item. Guarded by `modelMutex`.
class ServerIndex {
public:
    /// Sets the node's server place. Every change of a server place goes through here.
    void place(HVFSEntry& node, Place serverPlace);

    /// The nodes that the server has at the place, in the volume's spelling. Nodes not on the server don't count.
    [[nodiscard]] std::vector<EntryPtr> at(const Place& place) const;
    /// The nodes that the server has directly inside the folder's item.
    [[nodiscard]] std::vector<EntryPtr> inside(const HVFSEntry& folder) const;

    void clear() { entries.clear(); }

private:
    using Key = std::pair<const HVFSEntry*, std::string>;
    /// One entry for each node: nearly every place has one node only, and an entry of its own costs less than a list.
    /// Those at one place keep the order in which they came.
    using Entries = std::multimap<Key, std::weak_ptr<HVFSEntry>>;

    static Key keyOf(const HVFSEntry& node);
    /// The live nodes of the entries that the server has at the key's place.
    [[nodiscard]] static std::vector<EntryPtr> liveIn(Entries::const_iterator from, Entries::const_iterator to);
    void sweep();

    Entries entries;
    std::size_t additions = 0;
};

/// The index of the tree that the daemon serves. The caller holds `modelMutex`.
ServerIndex& serverIndex();

/// Whether the volume shows the node: it is in the tree.
bool isShown(const HVFSEntry& node);

/// What the gate answers.
struct GateVerdict {
    EntryPtr blocker{}; ///< an item that the volume shows, whose server copy the request would destroy

    explicit operator bool() const { return !blocker; }
};

/// Whether destroying what the server has at `place`, and everything below it, spares all that the volume still shows
/// but `subject` and `spared`.
GateVerdict mayDestroyAt(const Place& place, const HVFSEntry* subject, const HVFSEntry* spared, const ModelLock& lock);

/// Whether deleting the node's server item, and everything below it, spares all that the volume still shows. A node
/// that shares the item with the subject counts too.
GateVerdict mayDelete(const HVFSEntry& subject, const ModelLock& lock);

/// Whether making a folder at the place would leave two of the volume's folders standing for one of the server's.
GateVerdict mayMakeFolderAt(const Place& place, const HVFSEntry& folder, const ModelLock& lock);

} // namespace Havena
