#pragma once

#include "filestore/HVFSEntry.h"
#include "filestore/HVSemaphore.h"
#include "filestore/ListingMerge.h"
#include "filestore/ServerPlaces.h"

#include <string>
#include <string_view>

namespace Havena {

/// The tree that the volume shows: the server's folders, each listed when it is first needed, and on top of them what
/// the user has changed. Paths are volume paths in normal form C.
class HVRemoteFS {
public:
    static HVRemoteFS& instance();

    /// Starts over with an unlisted root.
    void initialize();
    /// Fails all listings until the next initialize(). What is in memory stays readable.
    void abort();

    // From memory

    /// Null when the tree does not know the path.
    [[nodiscard]] EntryPtr lookupNode(std::string_view path, const ModelLock& lock) const;
    /// Whether the item may be changed or, if there is none, made. A temporary name always may.
    [[nodiscard]] bool isWriteable(const std::string& path, const ModelLock& lock) const;
    /// The same, for an item that is to lose its name. The top folders are writable only for their content's sake.
    [[nodiscard]] bool isRemovable(const std::string& path, const ModelLock& lock) const;
    void forEachNode(const ModelLock& lock, const std::function<void(HVFSEntry&)>& visit) const;
    LeftBehind& leftBehind(const ModelLock& /*lock*/) { return leftBehindItems; }

    // With the server's help. A folder that has never been listed and can't be is an I/O error, not an empty folder.

    /// The node at a path, for which the folders on the way are listed as need be.
    OutPayload<EntryPtr> findNode(std::string_view path);
    /// The folder at a path, with its children in place. Every third call with the hint lists it afresh.
    OutPayload<EntryPtr> getChildren(std::string_view path, bool refreshHint);

    // Changes made on the volume; the caller holds `namesMutex` too

    /// Logs why, when the user may not make this rename.
    [[nodiscard]] bool renameModelCheck(const std::string& from, const std::string& to, const ModelLock& lock) const;
    static EntryPtr addToModel(const Place& place, bool isDir, const ModelLock& lock);
    static void removeFromModel(HVFSEntry& node, const ModelLock& lock);
    /// The target must be free.
    static void renameModel(const EntryPtr& node, const Place& target, const ModelLock& lock);

private:
    static constexpr int kListingsAtOnce = 3;
    static constexpr int kHintsPerRefresh = 3;

    /// Where a walk down a path has ended, and whether that is the path's own node.
    struct Walk {
        EntryPtr node;
        bool arrived = false;
    };

    [[nodiscard]] Walk walk(std::string_view path) const;
    bool loadListingFromServer(const EntryPtr& folder);
    void applyListing(HVFSEntry& folder, std::uint64_t epoch, Listing listing);
    [[nodiscard]] bool isInTree(const HVFSEntry& node) const;
    void bringBackUndeleted();

    EntryPtr root;              // guarded by modelMutex
    LeftBehind leftBehindItems; // guarded by modelMutex
    HVSemaphore listingSemaphore{kListingsAtOnce};
};

/// The AbandonCallback of the daemon: no later copy may overwrite the file's recovered copy.
void preserveRecoveredCopy(const HVFSEntry& file);

} // namespace Havena
