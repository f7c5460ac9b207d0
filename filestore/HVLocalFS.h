#pragma once

#include "filestore/DiskFile.h"
#include "filestore/DownloadRecord.h"
#include "filestore/HVLocker.h"
#include "filestore/HVSemaphore.h"
#include "filestore/RecentPaths.h"

#include <atomic>
#include <span>
#include <string>

namespace Havena {

enum class LockMode {
    Take = 1,        ///< take a write lock on the server, or share the one that this client holds
    None = 2,        ///< take none
    ShareIfHeld = 3, ///< keep a lock alive that this client holds already
};

struct OpenOptions {
    bool forWriting = false;
    bool appends = false;
    LockMode lockMode = LockMode::None;
    /// The open fetches the content. A handle that only writes may go without: its first change that needs the
    /// content fetches it then, so that one that empties the file first fetches nothing.
    bool needsContent = true;
    /// The caller empties the file as soon as it is open: nothing is fetched, and the copy is not compared with the
    /// server, since the upload compares the server's file with what the volume showed of it.
    bool empties = false;
};

/// One open handle.
struct OpenFile {
    EntryPtr file{};
    OpenOptions options{};
    LockReference lock{};
    DownloadPtr download{}; ///< the one that the open has started or joined, kept for its outcome
    /// Under the model lock: its last write went to the real end, not to the end that the kernel knew, and the next one
    /// that goes on from it follows it there.
    mutable bool isEndShifted = false;
};

using OpenFilePtr = std::shared_ptr<OpenFile>;

/// The server locks that a rename holds on both its names.
struct RenameLocks {
    LockReference from;
    LockReference to;
};

/// A private copy of a file's content at one moment.
struct Snapshot {
    explicit Snapshot(const std::string& prefix) : scratch(prefix) {}

    ScratchPath scratch;
    ContentVersion version = 0;
    std::int64_t size = 0;
    std::chrono::system_clock::time_point modifiedTime;
    bool isBeingWritten = false; ///< a handle for writing was open, so the content may be half-written
};

/// The cache: a copy of every file that has been opened, in a folder that mirrors the volume. What is known of each
/// copy is in its node. `path` is always the file's volume path. A failure of the disk is a std::system_error.
class HVLocalFS {
public:
    static HVLocalFS& instance();

    // The cache folder (HVLocalFS.cpp)

    void initialize(bool clean);
    /// Refuses every change from now on, until the next initialize().
    void abort();
    [[nodiscard]] bool isAborted() const { return aborted; }
    /// Removes the folder and all that is known of its content, unsent changes included.
    void deleteCacheFolder();
    /// Removes the copies that nobody has open and that the server can give back.
    void clearUnusedCopies();
    [[nodiscard]] std::string getCacheRoot() const;
    /// For a ScratchPath.
    [[nodiscard]] std::string scratchPrefix(const char* kind) const;
    [[nodiscard]] std::uint32_t getActiveDownloadCount() const { return activeDownloads; }

    // Names (HVLocalFSNames.cpp); the caller holds `namesMutex`

    [[nodiscard]] std::string cachePathOf(const std::string& path) const { return getCacheRoot() + path; }
    /// An empty file, in place of whatever was there.
    std::shared_ptr<DiskFile> createFile(const std::string& path) const;
    /// With its parents; what is there already stays.
    void createFolder(const std::string& path) const;
    void rename(const std::string& from, const std::string& to) const;
    void deleteFile(const std::string& path) const;

    // Opening and closing (HVLocalFSOpen.cpp)

    /// Sees to the server lock and queues a download if one is needed, but does not wait for it.
    OutPayload<OpenFilePtr> openFile(const EntryPtr& file, const std::string& path, const OpenOptions& options);
    /// A write handle for a file that needs neither lock nor download: a new one, or one that has such a handle.
    static OpenFilePtr openUnchecked(const EntryPtr& file, const ModelLock& lock);
    /// Answers whether that was the file's last handle.
    static bool closeFile(const OpenFile& handle, const ModelLock& lock);

    // Server locks (HVLocalFSLocks.cpp)

    /// Nothing, and the user is told, when either name is locked by somebody else.
    std::optional<RenameLocks> lockForRename(const EntryPtr& node, const std::string& from, const Place& target,
                                             const std::string& to);

    // Content (HVLocalFSContent.cpp)

    /// Waits for the bytes, if they are still on their way. Reads short only at the end of the file.
    OutPayload<std::size_t> readFile(const OpenFile& handle, const std::string& path, std::span<char> buffer,
                                     std::int64_t offset);
    std::errc writeFile(const OpenFile& handle, const std::string& path, std::span<const char> data,
                        std::int64_t offset);
    std::errc setSize(const OpenFile& handle, const std::string& path, std::int64_t size);
    /// Writers wait for the copying only.
    std::unique_ptr<Snapshot> takeSnapshot(HVFSEntry& file);

    // Downloads (HVLocalFSDownload.cpp)

    /// Runs on a download worker, and finishes the record.
    void downloadFromServer(const DownloadPtr& record);
    /// Downloads the file unless it is cached; answers whether it is afterwards.
    bool fetchWholeFile(const EntryPtr& file);
    /// Returns when no download of the file is queued or running.
    static void waitForDownload(const HVFSEntry& file);
    /// Waits a moment for the length of a download that is about to begin, which may not be the listed one.
    static void waitWhileBusy(const HVFSEntry& file, ModelLock& lock);

    // Recovered copies (HVLocalFSRecovery.cpp). These never throw.

    // For the first three the caller holds the file's `contentMutex`, and the file keeps its name meanwhile.
    /// Makes the content safe at little cost, at a flush or fsync, for as long as it takes until saveToRecovered()
    /// runs. The content may be half written, so unsent closed content first becomes an older copy, which stays until
    /// newer content is closed. Where no link can be made, a copy is patched with what changed since the last one.
    void linkToRecovered(HVFSEntry& file);
    void saveToRecovered(HVFSEntry& file);
    /// Gives a renamed file its copy under the new name.
    void followRename(HVFSEntry& file);
    /// Sees to it that a file whose upload has failed has a copy, also when recovering is switched off.
    void saveFailedUpload(HVFSEntry& file);
    /// When the file, or the folder with its files, is deleted: their copies stay as they are, also once a new file
    /// takes the name.
    static void keepCopiesOfDeleted(HVFSEntry& item);
    /// Copies everything that the server lacks. Call it after abort(), and before the cache folder goes.
    void rescueUnsentChanges();

private:
    static constexpr int kRangedReadsAtOnce = 2;

    std::string makeRoomFor(const std::string& path) const;
    /// Null, and the copy is forgotten, when it has gone from the disk. The caller holds `namesMutex`.
    std::shared_ptr<DiskFile> openCopy(HVFSEntry& file) const;

    OutPayload<LockReference> lockForOpen(const EntryPtr& file, const std::string& path, const OpenOptions& options);
    LockAttempt acquireServerLock(const std::string& path, const std::string& serverPath, bool reportRefusal);
    bool isLockedByOtherOnServer(const std::string& path, const std::string& serverPath);
    bool hasLockFailureInCache(const std::string& serverPath) const;

    OutPayload<OpenFilePtr> attach(const EntryPtr& file, const std::string& path, const OpenOptions& options);
    /// For a handle that was opened without the content: the download that brings it, or none when the copy is there.
    /// `EACCES` when the file can't be downloaded.
    OutPayload<DownloadPtr> fetchContent(const EntryPtr& file, const std::string& path);
    DownloadOutcome transfer(const DownloadPtr& record, std::string& errorText);
    bool installDownload(const DownloadPtr& record, const std::string& partialPath, std::shared_ptr<DiskFile> copy);

    OutPayload<std::size_t> readWhileDownloading(const OpenFile& handle, DownloadRecord& download,
                                                 const std::string& path, std::span<char> buffer, std::int64_t offset);
    /// A request's read that has waited a while for the first bytes of its download asks the server for them itself.
    /// Empty while it is to wait on.
    std::optional<OutPayload<std::size_t>> askForFirstBytes(const EntryPtr& file, const std::string& path,
                                                            std::span<char> buffer, std::int64_t offset,
                                                            Clock::time_point askAfter);
    /// Straight from the server. Reads short where the server says that the file ends, and takes the size it gives.
    OutPayload<std::size_t> readRange(const EntryPtr& file, const std::string& path, std::span<char> buffer,
                                      std::int64_t offset);
    OutPayload<std::shared_ptr<DiskFile>> awaitWholeCopy(const OpenFile& handle, const std::string& path);
    void replaceByEmptyCopy(const EntryPtr& file);
    /// Tells the user, once in a while for each path, that the file's content could not be had, naming the file.
    void reportFailure(const std::string& path, const std::string& errorText);

    mutable std::mutex rootMutex; // a leaf
    std::string cacheRoot;        // guarded by rootMutex
    std::atomic<bool> aborted{true};
    std::atomic<std::uint32_t> activeDownloads{0};
    HVSemaphore rangeSlots{kRangedReadsAtOnce};
    RecentPaths lockFailures{std::chrono::seconds(10)};  ///< server paths whose lock was refused
    RecentPaths recentReports{std::chrono::seconds(30)}; ///< volume paths whose failure the user has been told of
};

/// Records that `copy` now is the file's whole content, under a new version.
void adoptCopy(HVFSEntry& file, std::shared_ptr<DiskFile> copy, const ModelLock& lock);

/// Records that the server holds that version of the file.
void updateCachedFileData(HVFSEntry& file, ContentVersion version, std::int64_t size, const ModelLock& lock);

/// Lists the file's recovered copy for removal, if the journal is done with the file and the server holds that very
/// content. Answers whether it did. Releases the lock.
bool releaseRecoveredCopy(HVFSEntry& file, ModelLock& lock);

/// Gives up a cached copy that the server has replaced. Asks the server once the copy's time of trust is over.
void refreshIfStale(const EntryPtr& file, const std::string& path);

} // namespace Havena
