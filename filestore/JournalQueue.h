#pragma once

#include "filestore/HVFSEntry.h"
#include "filestore/HVLocker.h"
#include "session/InPayload.h"

#include <list>
#include <map>
#include <optional>
#include <unordered_map>

namespace Havena {

/// One change on its way to the server. It names its item by node and its places by folder node and name; server paths
/// are worked out only when it runs, so no later rename can make it wrong.
struct JournalRecord : InPayload {
    EntryPtr node;
    std::optional<NameClaim> place;  ///< where the change has put the item; of a delete, where the item was
    std::optional<NameClaim> source; ///< where a rename has taken it from
    EntryPtr replaces;               ///< the item whose delete this record stands in for
    bool parks = false;              ///< a rename to a temporary name, of which the server does not hear
    bool hides = false;              ///< a rename that stands for the delete of a file that is still open
    bool implied = false;            ///< a delete that is part of a rename onto the item
    /// Of a folder's delete: the items below it whose deletes it takes along. They still tell what the volume knew
    /// there, so that nothing else there is taken for ours.
    std::vector<EntryPtr> takenAlong;
    LockReference lock;
    LockReference toLock;
    std::uint64_t number = 0; ///< rises along the queue
    Clock::time_point madeAt; ///< when the change came: of a new file's first record, when the file took its place

    [[nodiscard]] bool isUpload() const { return op == OpType::Write || op == OpType::CreateFile; }

    /// Lets go of the node, the names and the locks. Called with `modelMutex` held.
    void retire();
};

using RecordPtr = std::shared_ptr<JournalRecord>;

/// The changes that the server is still to get, in the order in which they were made. Played in that order they are
/// always right; as they come in, the queue also folds away what a later change has made needless. Each step takes
/// constant or logarithmic time. Guarded by `modelMutex`; each change is told after the tree has taken it.
class JournalQueue {
public:
    void addCreation(const EntryPtr& node);
    void addWrite(const EntryPtr& file, LockReference lock);
    /// `place` and `path` are where the node was. `implied` when a rename onto it follows.
    void addDelete(const EntryPtr& node, const Place& place, const std::string& path, bool implied);
    void addRename(const EntryPtr& node, const Place& from, const std::string& fromPath, LockReference fromLock,
                   LockReference toLock);

    /// The next records to run: up to `limit` uploads of different files, or one record of another kind. The caller
    /// retires them.
    std::vector<RecordPtr> takeNext(std::size_t limit);
    void clear();

    /// Cancelled records count until takeNext() has passed them.
    [[nodiscard]] std::size_t size() const { return records.size(); }

    struct Counts {
        std::uint32_t uploads = 0; ///< renames included
        std::uint32_t deletes = 0;
        std::uint32_t cancelledDeletes = 0;
    };
    [[nodiscard]] const Counts& counts() const { return counted; }
    /// How many writes have gone into a write record that was queued already.
    [[nodiscard]] std::uint64_t foldedWrites() const { return foldedWriteCount; }

private:
    /// What the queue needs to know of a node in order to fold its next change.
    struct Pending {
        RecordPtr creation; ///< not started yet, and the server has never had the item
        RecordPtr write;
    };

    RecordPtr push(OpType op, const EntryPtr& node, const Place& place, const std::string& path);
    RecordPtr popFront();
    void count(const JournalRecord& record, int change);
    void cancel(const RecordPtr& record);

    RecordPtr announce(const EntryPtr& node, OpType op, const std::string& path);
    RecordPtr announceAnew(const EntryPtr& file, OpType op, const std::string& fromPath);
    void announceFolder(const EntryPtr& folder);
    void announceContent(const HVFSEntry& folder);
    RecordPtr follow(const EntryPtr& node, const std::string& fromPath);
    bool foldIntoFolderCreation(const EntryPtr& folder, const Place& from);
    void takeOverName(JournalRecord& record);

    RecordPtr remove(const EntryPtr& node, const Place& place, const std::string& path, OpType op);
    void cancelHiding(const EntryPtr& file);
    bool handOverToSuccessor(const EntryPtr& file, const Place& realPlace);
    bool withdrawUploads(const EntryPtr& file);
    void turnIntoDelete(const RecordPtr& creation);
    std::vector<EntryPtr> coalesceDeletes(const HVFSEntry& folder);
    void noteVacated(const Place& place, const JournalRecord& record);

    std::list<RecordPtr> records;
    std::uint64_t lastNumber = 0;
    std::uint64_t foldedWriteCount = 0;
    Counts counted;
    std::unordered_map<const HVFSEntry*, Pending> pending;
    std::map<PlaceKey, RecordPtr> pendingDeletes;                    ///< of the names that nothing has taken since
    std::unordered_map<const HVFSEntry*, std::uint64_t> lastVacated; ///< by folder: the last record to free a name
    std::map<EntryPtr, Place> parkedFrom;                            ///< the last real name of a parked file
};

} // namespace Havena
