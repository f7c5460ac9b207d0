#pragma once

#include "core/Record.h"
#include "filestore/Model.h"
#include "session/ChangedRanges.h"
#include "session/SessionTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Havena {

class DiskFile;
class DownloadRecord;
class HVFSEntry;
using EntryPtr = std::shared_ptr<HVFSEntry>;

/// A name in a folder.
struct Place {
    EntryPtr folder;
    std::string name;
};

/// Whether the journal's records lead to the name that an item has on the volume.
enum class Tracking {
    Followed,    ///< they do, or the server has the item under that name already
    Parked,      ///< they lead to its last real name; it has a temporary one since
    Unannounced, ///< the server has nothing of it and is to get nothing
};

/// Owns a value that is made only when it is first changed, and is copied along with its owner. Until then it reads
/// as a value just made.
template <typename Value>
class MadeOnChange {
public:
    MadeOnChange() = default;
    MadeOnChange(const MadeOnChange& other) : held(copyOf(other)) {}
    MadeOnChange(MadeOnChange&&) noexcept = default;
    MadeOnChange& operator=(const MadeOnChange& other)
    {
        held = copyOf(other);
        return *this;
    }
    MadeOnChange& operator=(MadeOnChange&&) noexcept = default;
    ~MadeOnChange() = default;

    [[nodiscard]] const Value& get() const
    {
        static const Value kUnmade{};
        return held ? *held : kUnmade;
    }
    /// Null until it is made.
    [[nodiscard]] Value* made() { return held.get(); }
    Value& change()
    {
        if (!held)
            held = std::make_unique<Value>();
        return *held;
    }

private:
    static std::unique_ptr<Value> copyOf(const MadeOnChange& other)
    {
        return other.held ? std::make_unique<Value>(*other.held) : nullptr;
    }

    std::unique_ptr<Value> held;
};

/// What the recovered folder holds of a file that has been written, and what has changed since it was copied there.
struct RecoveryData {
    std::string recoveredPath; ///< the volume path under which the recovered folder has `recoveredVersion`
    ContentVersion recoveredVersion = 0;
    bool recoveredIsClosed = false; ///< it is content that was closed, not a link or a copy of a half-written file
    /// What has changed since each of the last two contents that were copied to the recovered folder, the later first.
    std::array<ContentChanges, 2> changesSinceCopied;
    /// Where a flush or fsync has moved the last closed content that the server lacks, as an older copy, to make room
    /// for the content that is being written. It goes once newer content is closed, or the server has it.
    std::string asidePath;
    ContentVersion asideVersion = 0;
};

/// What the cache knows of a file.
struct CachedFileData {
    /// The file at the cache path holds the whole content. A download takes that name only once it is whole.
    bool complete = false;
    std::uint64_t inode = 0;          ///< tells the copy from a namesake, where the disk ignores case
    ContentVersion version = 0;       ///< of the cached content; every change draws a new one
    ContentVersion serverVersion = 0; ///< the version last downloaded or uploaded
    std::int64_t serverSize = -1;     ///< its size, by which conflicts and staleness are judged; -1 for none
    Clock::time_point validated;      ///< when the server last agreed with `serverSize`
    bool awaitsQueueing = false;      ///< changed since the journal was last told
    bool uploadFailed = false;

    int openHandles = 0;
    int writeHandles = 0;
    std::shared_ptr<DiskFile> descriptor; ///< of a complete copy, while a handle is open
    std::weak_ptr<DownloadRecord> download;

    /// Only a file that is written needs these; the many that are only listed or read go without.
    MadeOnChange<RecoveryData> recovery;

    Clock::time_point busySince; ///< when a download was asked for whose length has not come yet
    Clock::time_point resizedAt; ///< when the server's copy last turned out of another size than was shown
    std::int64_t staleEnd = -1;  ///< where the kernel, unaware of such a correction, would append

    [[nodiscard]] bool hasUnsentContent() const { return complete && version != serverVersion; }
};

/// What only a folder has: its children as the volume shows them, and how far its listing is.
struct FolderData {
    std::map<std::string, EntryPtr, std::less<>> children;
    bool listed = false;
    bool hasUnusableNames = false; ///< the server holds entries here that the volume leaves out
    int refreshCounter = 0;
    std::uint64_t listingEpoch = 0; ///< a listing that was asked for in an earlier epoch may be out of date
    std::map<std::string, int, std::less<>> claimedNames; ///< see NameClaim
};

/// A file or folder of the volume. The node is the item's identity: handles, downloads and journal records hold the
/// node, never its path, and so follow it through renames. Every field is guarded by `modelMutex`.
class HVFSEntry : public std::enable_shared_from_this<HVFSEntry> {
public:
    using Children = decltype(FolderData::children);

    HVFSEntry() = default;
    /// From one entry of a server listing.
    explicit HVFSEntry(const HVRecord& record);

    /// The volume path. Of a node that has left the tree, just "/" and its name.
    [[nodiscard]] std::string getFullPath() const;
    [[nodiscard]] EntryPtr findChild(std::string_view childName) const;

    /// Adds the node under its own name, which must be free.
    void addChild(const EntryPtr& child);
    /// Takes a child out, with everything below it intact.
    void removeChild(HVFSEntry& child);
    /// Takes the node out of the tree for good, and everything below it.
    void discard();

    /// Visits the node and all below it, parents first. The visitor must not add or remove nodes.
    void forEachNode(const std::function<void(HVFSEntry&)>& visit);

    /// Takes over a size that the server has reported.
    void correctSize(std::int64_t serverSize);

    // What the volume shows
    std::string name; ///< in normal form C; empty for the root
    bool isDir = false;
    bool writable = true;
    std::int64_t modifiedTime = 0; ///< seconds since the epoch
    std::int64_t size = 0;
    HVFSEntry* parent = nullptr; ///< null for the root and for a node that has left the tree

    // Of a folder. A file, and a folder never changed, reads as an unlisted folder without children.
    [[nodiscard]] const FolderData& folderData() const { return folderFields.get(); }
    FolderData& changeFolderData() { return folderFields.change(); }
    [[nodiscard]] const Children& children() const { return folderData().children; }

    // The server's side, which lags behind the volume's while records are queued
    Place serverPlace; ///< in the server's own spelling; no folder until the journal has tried to put the item there
    bool onServer = false;
    Tracking tracking = Tracking::Followed;
    int queuedRecords = 0; ///< the running one included
    bool stranded = false; ///< its rename has failed
    int pins = 0;          ///< see PinnedPath
    bool moving = false;   ///< see ServerMove

    CachedFileData cache;

    /// Held while the cached bytes change or are copied. Comes first in the lock order.
    std::mutex contentMutex;

private:
    /// Most nodes are files, which go without.
    MadeOnChange<FolderData> folderFields;
};

/// While it lives, listings neither add, drop nor change the entry at a place: the volume is ahead of the server
/// there. Made and destroyed with `modelMutex` held.
class NameClaim {
public:
    explicit NameClaim(Place claimedPlace);
    NameClaim(const NameClaim&) = delete;
    NameClaim& operator=(const NameClaim&) = delete;
    ~NameClaim();

    const Place place;
};

/// Tells places apart, as the key of a map.
using PlaceKey = std::pair<const HVFSEntry*, std::string>;

inline PlaceKey keyOf(const Place& place)
{
    return {place.folder.get(), place.name};
}

/// Where the volume shows a node that is in the tree.
inline Place placeOf(const HVFSEntry& node)
{
    return {node.parent->shared_from_this(), node.name};
}

/// A number that no content has had yet.
ContentVersion newContentVersion();

} // namespace Havena
