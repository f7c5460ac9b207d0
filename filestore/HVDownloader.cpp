/*
 * Passes download records from the threads that ask for them to a fixed set of workers, through a
 * bounded queue under one mutex. A worker takes a record off the front and runs the download
 * without holding the lock. Cancelling sets the record's flag first; whoever then takes the record
 * out of the queue must finish it and post its closing status line. start() must come before
 * queueing, since until then every record is turned away as cancelled.
 */
#include "filestore/HVDownloader.h"

#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "filestore/HVLocalFS.h"

namespace Havena {
namespace {

/// Ends the line that the queueing began, for a download that was given up before it could start.
void reportCancelled(const DownloadRecord& record)
{
    HVNotifier::instance().postDownloadStatus("|CANCELED|NAME:" + record.serverPath + "|SIZE:|PROGRESS:100", true);
}

} // namespace

HVDownloader& HVDownloader::instance()
{
    static auto& downloader = *new HVDownloader; // never destroyed, so that no worker can outlive it
    return downloader;
}

void HVDownloader::start()
{
    {
        const std::lock_guard lock(mutex);
        // Must be cleared before the workers exist, or takeNext() would give them null and they
        // would end at once.
        aborted = false;
    }
    abortDownloadsFlag.clear();
    while (workers.size() < kWorkers)
        workers.emplace_back([this] { work(); });
}

void HVDownloader::abort()
{
    logInfo(__func__, " ABORTING ");
    std::deque<DownloadPtr> queued;
    {
        const std::lock_guard lock(mutex);
        aborted = true;
        for (const auto& known : std::exchange(records, {})) {
            if (const auto record = known.lock())
                record->cancel.set();
        }
        // Emptying the queue under the lock leaves each record with one owner: those taken here
        // are finished below, while those already with a worker only get their flag.
        queued = std::exchange(queue, {});
    }
    for (const auto& record : queued) {
        record->finish(DownloadOutcome::Cancelled);
        reportCancelled(*record);
    }
    queueNotEmpty.notify_all();
    queueHasRoom.notify_all();
    abortDownloadsFlag.set();
    for (auto& worker : std::exchange(workers, {}))
        worker.join();
}

void HVDownloader::queueDownload(const DownloadPtr& record)
{
    HVNotifier::instance().postDownloadStatus(
        concat("|QUEUE|NAME:", record->serverPath, "|SIZE:", record->size, "|PROGRESS:-1"), false);

    std::unique_lock lock(mutex);
    std::erase_if(records, [](const auto& known) { return known.expired(); });
    records.push_back(record);
    // After the timeout the record is queued even if there is still no room, so kQueueLength can
    // be exceeded.
    queueHasRoom.wait_for(lock, kLongestWaitForRoom,
                          [&] { return aborted || record->cancel.isSet() || queue.size() < kQueueLength; });
    if (aborted || record->cancel.isSet()) {
        lock.unlock();
        record->finish(DownloadOutcome::Cancelled);
        reportCancelled(*record);
        return;
    }
    queue.push_back(record);
    queueNotEmpty.notify_one();
}

bool HVDownloader::cancelDownload(const std::string& serverPath)
{
    // Strong references are gathered first because cancel() locks the same mutex, which is not
    // recursive.
    std::vector<DownloadPtr> named;
    {
        const std::lock_guard lock(mutex);
        for (const auto& known : records) {
            if (auto record = known.lock(); record && record->serverPath == serverPath)
                named.push_back(std::move(record));
        }
    }
    for (const auto& record : named)
        cancel(record);
    return !named.empty();
}

void HVDownloader::cancel(const DownloadPtr& record)
{
    {
        const std::lock_guard lock(mutex);
        record->cancel.set();
        // The record may still be waiting for room in queueDownload(), which then wakes and
        // finishes it itself.
        queueHasRoom.notify_all();
        if (std::erase(queue, record) == 0)
            return; // whoever has it now sees the flag
    }
    record->finish(DownloadOutcome::Cancelled);
    reportCancelled(*record);
}

void HVDownloader::work()
{
    while (const auto record = takeNext())
        HVLocalFS::instance().downloadFromServer(record);
}

DownloadPtr HVDownloader::takeNext()
{
    std::unique_lock lock(mutex);
    queueNotEmpty.wait(lock, [this] { return aborted || !queue.empty(); });
    // Checked before the queue, so an abort wins over remaining work; the null ends the loop in
    // work().
    if (aborted)
        return nullptr;
    auto record = std::move(queue.front());
    queue.pop_front();
    // Wakes all waiters, since a single one might turn out to be cancelled and leave the room
    // unused.
    queueHasRoom.notify_all();
    return record;
}

} // namespace Havena
