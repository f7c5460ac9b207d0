#pragma once

#include "core/HVEvent.h"
#include "filestore/HVFSEntry.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace Havena {

enum class DownloadOutcome { Done = 0, Cancelled = 1, Failed = 2 };

/// How far a download has come.
struct DownloadProgress {
    std::shared_ptr<DiskFile> partialFile; ///< null until the server has begun to answer, and again at the end
    std::int64_t length = -1;              ///< as announced; -1 for unknown
    std::int64_t received = 0;
    bool isAsked = false;                   ///< the server has been asked for it: it no longer waits its turn
    std::optional<DownloadOutcome> outcome; ///< set at the end
    std::string message;                    ///< why it has failed

    /// The end of a read, cut to the file's end where that is known.
    [[nodiscard]] std::int64_t clamp(std::int64_t end) const { return length < 0 ? end : std::min(end, length); }
};

/// One attempt to bring one file into the cache. The worker reports to it, and readers wait on it.
class DownloadRecord {
public:
    DownloadRecord(EntryPtr downloadedFile, std::string path, std::int64_t expectedSize)
        : file(std::move(downloadedFile)), serverPath(std::move(path)), size(expectedSize)
    {}

    /// The worker is asking the server for it.
    void ask();
    void start(std::shared_ptr<DiskFile> partialFile, std::int64_t length);
    void advance(std::int64_t received);
    void finish(DownloadOutcome outcome, std::string message = {});

    [[nodiscard]] bool isFinished() const;

    /// Waits until the partial file has its bytes up to `end`, the download is over or `patience` has run out.
    DownloadProgress waitForBytes(std::int64_t end, Clock::duration patience);
    /// Waits until the download is over; the connector's time limits bound that.
    DownloadProgress waitForDownload();
    /// The same, or until `patience` has run out: then the outcome is not set.
    DownloadProgress waitForDownload(Clock::duration patience);

    const EntryPtr file;
    const std::string serverPath; ///< as the status lines name the download
    const std::int64_t size;      ///< as the status lines give it
    HVEvent cancel;
    /// A request has given up on it: the server has said nothing on its connection for longer than it takes to answer.
    /// That connection may stay silent long after the server answers again, so whoever needs the content next asks
    /// anew.
    std::atomic<bool> isForsaken = false;

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    DownloadProgress progress; // guarded by mutex
};

using DownloadPtr = std::shared_ptr<DownloadRecord>;

} // namespace Havena
