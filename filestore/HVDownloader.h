#pragma once

#include "filestore/DownloadRecord.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Havena {

/// The download queue and its three workers. The download itself is HVLocalFS::downloadFromServer().
class HVDownloader {
public:
    static HVDownloader& instance();

    void start();
    /// Cancels everything that is queued or running, and waits for the workers.
    void abort();

    /// Waits while the queue is full, but not so long that the kernel gives up on the open. The record is sure to be
    /// finished in the end, as cancelled if need be, and its queue line to be followed by one that ends it.
    void queueDownload(const DownloadPtr& record);

    /// `serverPath` is as the status lines give it. False when no such download is known.
    bool cancelDownload(const std::string& serverPath);
    void cancel(const DownloadPtr& record);

private:
    static constexpr std::size_t kWorkers = 3;
    static constexpr std::size_t kQueueLength = 5;
    static constexpr std::chrono::seconds kLongestWaitForRoom{295};

    void work();
    DownloadPtr takeNext();

    std::mutex mutex;
    std::condition_variable queueNotEmpty;
    std::condition_variable queueHasRoom;
    std::deque<DownloadPtr> queue;                      // guarded by mutex
    std::vector<std::weak_ptr<DownloadRecord>> records; // guarded by mutex; all that somebody still holds
    bool aborted = true;                                // guarded by mutex
    std::vector<std::thread> workers;                   // start() and abort() are never called at once
};

} // namespace Havena
