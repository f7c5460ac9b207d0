#include "filestore/HVJournal.h"

#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "filestore/HVPreCacher.h"
#include "filestore/ServerClearance.h"

#include <algorithm>
#include <future>

namespace Havena {
namespace {

using namespace std::chrono_literals;

constexpr auto kIdleWait = 2s;
constexpr auto kLongestWait = 6s;
constexpr std::size_t kUploadsAtOnce = 5;

/// Tells the user how a run's uploads, or its deletes, have gone. False when it had none.
bool summarize(const RunCounters& run, const char* successCode, const char* failureCode)
{
    auto& notifier = HVNotifier::instance();
    const auto total = std::to_string(run.succeeded + run.failed);
    if (run.succeeded > 0)
        notifier.addActivity(formatActivity(successCode, {std::to_string(run.succeeded), total}));
    if (run.failed > 0)
        notifier.addActivity(formatActivity(failureCode, {std::to_string(run.failed), total}));
    return run.succeeded + run.failed + run.skipped > 0;
}

/// Whether what failed of the item still waits for the server: content that its upload left unsent, a rename that the
/// server lacks, a folder that it never made. A later change, a listing or a delete settles it. So does the close of a
/// file whose upload waits because it is open for writing again.
bool stillWaits(const HVFSEntry& node)
{
    if (node.parent == nullptr || node.tracking != Tracking::Followed)
        return false;
    const bool isHeldBack = node.cache.awaitsQueueing && node.cache.writeHandles > 0;
    return node.cache.uploadFailed || isHeldBack || node.stranded || (node.isDir && !node.onServer);
}

/// Retires a record that has run. The recovered copy of its file may go if the server now has that content. An item
/// that the record was to replace, and has not, may be the last node to stand for what the server has at its place:
/// the volume remembers it there, so that it does not take it for another client's later.
void finish(JournalRecord& record)
{
    ModelLock lock;
    if (record.replaces)
        rememberTree(*record.replaces, lock);
    const auto node = record.node;
    logDebug("processJournalRec", " Marking node ", node->getFullPath(), " clean");
    record.retire();
    releaseRecoveredCopy(*node, lock);
}

} // namespace

void HVJournal::noteIntake(std::size_t sizeBefore, std::uint64_t foldsBefore)
{
    // A write that a queued record takes in is as new as one queued on its own.
    const bool hasGrown = queue.size() != sizeBefore;
    if (hasGrown || queue.foldedWrites() != foldsBefore)
        noteActivity();
    if (!hasGrown)
        return;
    idle = false;
    if (sizeBefore == 0)
        HVNotifier::instance().postTotalPending("1");
}

void HVJournal::expedite(bool on)
{
    const ModelLock lock;
    expedited = on;
    wakeCond.notify_all();
}

void HVJournal::onStop()
{
    const ModelLock lock;
    queue.clear();
    failedItems.clear();
    expedited = false;
    idle = !cycleRuns;
    wakeCond.notify_all();
}

void HVJournal::process()
{
    uploads.reset();
    deletes.reset();
    unconfirmedMoves.clear();
    waitLength = kIdleWait;

    ModelLock lock;
    failedItems.clear();
    while (!isStopRequested()) {
        if (queue.size() == 0) {
            waitForQuiet(lock);
        } else if (newEntriesSinceWait && !expedited) {
            logInfo(__func__, "Journal Queisced. Waiting");
            waitForQuiet(lock);
        } else {
            runCycle(lock);
        }
        if (queue.size() == 0)
            endRun(lock);
    }
    logInfo(__func__, "PROCESS LOOP COMPLETE ");
}

void HVJournal::waitForQuiet(ModelLock& lock)
{
    newEntriesSinceWait = false;
    waitLength = queue.size() == 0 ? kIdleWait : std::min(waitLength + kIdleWait, kLongestWait);
    if (queue.size() > 0)
        logInfo("process", "Waiting for ", waitLength.count(), " seconds for journal to process ", queue.size(),
                " items");
    wakeCond.wait_for(lock, waitLength, [this] { return expedited || isStopRequested(); });
}

void HVJournal::runCycle(ModelLock& lock)
{
    HVNotifier::instance().postTotalPending(std::to_string(queue.size()));
    countWork();
    const auto batch = queue.takeNext(kUploadsAtOnce);
    const bool areUploads = !batch.empty() && batch.front()->isUpload();
    if (areUploads) // a file's creation and its write have become one upload
        uploads.pending = std::min<std::uint32_t>(uploads.pending, queue.counts().uploads + batch.size());
    cycleRuns = true;
    lock.unlock();

    // A request that went by the item's old place could overwrite it at its new one.
    std::erase_if(unconfirmedMoves, confirmMove);
    if (areUploads)
        parallelProcessJournalRecs(batch);
    else if (!batch.empty())
        processJournalRec(*batch.front());

    lock.lock();
    cycleRuns = false;
    if (queue.size() == 0)
        HVNotifier::instance().postNoPendingOps(IdleSide::Uploads);
}

void HVJournal::countWork()
{
    const auto& counts = queue.counts();
    if (uploads.pending == 0)
        uploadsCounted = true;
    if (uploads.pending == 0 || uploads.pending > counts.uploads)
        uploads.pending = counts.uploads;
    if (deletes.pending == 0) {
        deletes.pending = counts.deletes + counts.cancelledDeletes;
        deletes.succeeded += counts.cancelledDeletes;
    }
}

void HVJournal::endRun(ModelLock& lock)
{
    const bool wasExpedited = std::exchange(expedited, false);
    std::erase_if(failedItems, [](const EntryPtr& node) { return !stillWaits(*node); });
    const bool isAllSent = failedItems.empty();
    lock.unlock();

    auto& notifier = HVNotifier::instance();
    // Changes may have been queued since the queue was found empty. Under the lock, the length stays in step with the
    // count that their intake has posted.
    const auto postQueueLength = [&] {
        lock.lock();
        notifier.postTotalPending(std::to_string(queue.size()));
        lock.unlock();
    };
    // The notice says "successfully": of this run, and of every earlier change that failed and is still unsent.
    if (!std::exchange(folderFailed, false) && wasExpedited && isAllSent && uploads.failed == 0 && deletes.failed == 0)
        notifier.postNotification(formatActivity("Act101"));
    if (summarize(uploads, "Act31", "Act32")) {
        postQueueLength();
        HVUtil::instance().removeFromRecoveredLocation();
    }
    if (summarize(deletes, "Act33", "Act34"))
        postQueueLength();
    uploads.reset();
    deletes.reset();

    lock.lock();
    idle = queue.size() == 0;
}

void HVJournal::parallelProcessJournalRecs(const std::vector<RecordPtr>& batch)
{
    logInfo(__func__, "Parallel processing ", batch.size(), " uploads");
    std::vector<std::future<void>> tasks;
    tasks.reserve(batch.size());
    // Where no thread is to be had, the policy lets the upload run here when it is waited for.
    for (const auto& record : batch)
        tasks.push_back(std::async(std::launch::async | std::launch::deferred, [&] { processJournalRec(*record); }));
    for (const auto& task : tasks)
        task.wait();
    logInfo(__func__, "Parallel processing :  ", batch.size(), " uploads completed processing");
}

void HVJournal::processJournalRec(JournalRecord& record)
{
    HVPreCacher::instance().noteUserActivity();
    try {
        if (record.isUpload())
            handleCreateFileOP(record);
        else if (record.op == OpType::CreateFolder)
            folderFailed |= !handleCreateFolderOP(record.node, record.place->place);
        else if (record.op == OpType::Rename)
            handleRenameOP(record);
        else
            handleDeleteOP(record);
    } catch (const std::exception& error) {
        logError(__func__, "Caught Exception [", error.what(), "][", record.path, "]");
        HVUtil::logFsOperation("EXCEPTION: JOURNAL OP", record, true);
        if (record.op == OpType::CreateFolder) { // not counted among the run's uploads
            folderFailed = true;
        } else {
            auto& counters = record.op == OpType::Delete ? deletes : uploads;
            counters.pending.countDown();
            ++counters.failed;
        }
    }
    underModelLock([&] {
        if (stillWaits(*record.node))
            failedItems.insert(record.node);
    });
    finish(record);
}

} // namespace Havena
