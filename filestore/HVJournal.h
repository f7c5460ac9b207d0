#pragma once

#include "core/HVService.h"
#include "filestore/HVLocalFS.h"
#include "filestore/JournalQueue.h"
#include "filestore/ServerChanges.h"

#include <atomic>
#include <condition_variable>
#include <string>
#include <unordered_set>

namespace Havena {

struct Clearance;

/// A count that is read without a lock and never falls below zero.
class RunCounter : public std::atomic<std::uint32_t> {
public:
    using atomic::operator=;

    void countDown()
    {
        for (auto value = load(); value > 0 && !compare_exchange_weak(value, value - 1);) {
        }
    }
};

/// The outcomes of one run's uploads, or of its deletes. A run lasts until the queue is empty.
struct RunCounters {
    RunCounter pending;
    RunCounter running;
    RunCounter succeeded;
    RunCounter failed;
    RunCounter skipped;

    void reset() { pending = running = succeeded = failed = skipped = 0U; }
};

/// Carries the changes made on the volume to the server, in their order, once the volume has been quiet for a while.
/// It lives in memory only, and tries each record once.
class HVJournal : public HVService<HVJournal> {
public:
    // Intake (HVJournal.cpp)

    /// Runs `add` on the queue, right after the tree has taken the change and under the same lock.
    template <typename Add>
    void addJournalEntry(const ModelLock& /*lock*/, Add add)
    {
        const auto sizeBefore = queue.size();
        const auto foldsBefore = queue.foldedWrites();
        add(queue);
        noteIntake(sizeBefore, foldsBefore);
    }

    /// Starts the quiet period anew.
    void noteActivity() { newEntriesSinceWait = true; }
    /// With true, the queue is run without a quiet period until it is empty.
    void expedite(bool on);

    /// No record is queued, and none is running.
    [[nodiscard]] bool isEmpty() const { return idle; }
    [[nodiscard]] const RunCounters& getUploadStats() const { return uploads; }

private:
    /// How an upload came about, which decides the words that the user hears of it.
    enum class UploadCause { Write, Rename };
    /// Conflict: the server has something there that the volume never saw, which stays. NoFolder: the file's folder
    /// can't be made there.
    enum class UploadCheck { Ok, Conflict, NoFolder, Unreachable };

    /// What the handlers need of the volume's side of a record, read at one moment.
    struct LocalFile {
        std::string path;
        std::string cacheFile;
        bool isGone = false; ///< deleted since
        bool isCached = false;
        bool isUnsent = false;
    };

    struct Upload;

    void noteIntake(std::size_t sizeBefore, std::uint64_t foldsBefore);

    // The worker (HVJournal.cpp)
    void process() override;
    void onStop() override;
    void waitForQuiet(ModelLock& lock);
    void runCycle(ModelLock& lock);
    void countWork();
    void endRun(ModelLock& lock);
    void parallelProcessJournalRecs(const std::vector<RecordPtr>& batch);
    void processJournalRec(JournalRecord& record);

    // Uploads (HVJournalUpload.cpp)
    static LocalFile localFileOf(const HVFSEntry& file);
    void handleCreateFileOP(const JournalRecord& record);
    void sendFile(const JournalRecord& record, UploadCause cause);
    static UploadCheck finishRenameFirst(const JournalRecord& record);
    static UploadCheck takePlace(const JournalRecord& record);
    static UploadCheck checkOf(const Clearance& clearance);
    static UploadCheck ensureServerFolder(const std::string& serverPath);
    void uploadFile(const Upload& upload);
    void announceUpload(const Upload& upload);
    void skipDeletedFile(const Upload& upload);
    void deferUntilClosed(const Upload& upload);
    void failUpload(const Upload& upload, const std::string& errorText);
    void reportFailedUpload(HVFSEntry& file, const std::string& activity);

    // Renames (HVJournalRename.cpp)
    void handleRenameOP(const JournalRecord& record);
    void skipTemporaryTarget(const JournalRecord& record);
    void moveItem(const JournalRecord& record);
    void recreateItem(const JournalRecord& record);
    void failRename(const JournalRecord& record, const ServerResult& result);

    // Folders and deletes (HVJournalFolders.cpp)
    static bool handleCreateFolderOP(const EntryPtr& folder, const Place& place);
    static bool ensureFolder(const EntryPtr& folder);
    void handleDeleteOP(const JournalRecord& record);
    void deleteUnreported(const EntryPtr& node);
    void removeReplaced(const JournalRecord& record);

    JournalQueue queue;                       // guarded by modelMutex
    bool cycleRuns = false;                   // guarded by modelMutex
    bool expedited = false;                   // guarded by modelMutex
    std::unordered_set<EntryPtr> failedItems; // guarded by modelMutex; items whose failed or held-back change is unsent
    std::chrono::seconds waitLength{};        // the worker's own
    bool folderFailed = false;                // the worker's own
    std::vector<UnconfirmedMove> unconfirmedMoves; // the worker's own
    std::condition_variable wakeCond;
    std::atomic<bool> idle{true};
    std::atomic<bool> newEntriesSinceWait{false};

    RunCounters uploads;
    RunCounters deletes;
    std::atomic<bool> uploadsCounted{false}; ///< the next upload is the first of those counted, and announces them
};

} // namespace Havena
