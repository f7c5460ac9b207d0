// The notifier as its producers see it: the lines that they queue.

#include "core/HVNotifier.h"

#include "core/Log.h"

namespace Havena {
namespace {

constexpr int kPlainActivityType = 0;

class NoTransfers final : public TransferCounts {
public:
    [[nodiscard]] std::uint32_t pendingUploads() const override { return 0; }
    [[nodiscard]] std::uint32_t uploadsInProgress() const override { return 0; }
    [[nodiscard]] std::uint32_t activeDownloads() const override { return 0; }
    [[nodiscard]] bool isJournalEmpty() const override { return true; }
};

} // namespace

void HVNotifier::setTiming(const NotifierTiming& newTiming)
{
    const std::lock_guard lock(rateMutex);
    timing = newTiming;
    rateLimit = RateLimit(kNotificationsPerWindow, timing.rateWindow);
}

void HVNotifier::addActivity(const std::string& record)
{
    if (auto* const store = activityStore.load())
        store->addActivity(record, kPlainActivityType);
}

bool HVNotifier::readActivities(ActivityRows& rows)
{
    auto* const store = activityStore.load();
    return store != nullptr && store->getActivities(rows);
}

void HVNotifier::postNotification(const std::string& record)
{
    if (isWithinRateLimit())
        enqueue(queue, HVUiEvent::Notification, record);
}

void HVNotifier::storeAndPost(const std::string& record)
{
    addActivity(record);
    postNotification(record);
}

void HVNotifier::postUploadStatus(const std::string& text)
{
    enqueue(queue, HVUiEvent::UploadStatus,
            concat("UPLOAD:|PENDING:", counts().pendingUploads(), "|INPROGRESS:", counts().uploadsInProgress(), text));
}

void HVNotifier::postDownloadStatus(const std::string& text, bool reportNoPendingOps)
{
    const auto active = counts().activeDownloads();
    enqueue(queue, HVUiEvent::DownloadStatus, concat("DOWNLOAD:|INPENDING:", active, text));
    if (active == 0 && reportNoPendingOps)
        postNoPendingOps(IdleSide::Downloads);
}

void HVNotifier::postDownloadProgress(const std::string& fileName, const std::string& progress)
{
    postDownloadStatus("|RUNNING|NAME:" + fileName + "|SIZE:|PROGRESS:" + progress, false);
}

void HVNotifier::postDeleteStatus(const std::string& text)
{
    enqueue(queue, HVUiEvent::DeleteStatus, "DELETE:" + text);
}

void HVNotifier::postTotalPending(const std::string& text)
{
    enqueue(queue, HVUiEvent::PendingStatus, "TOTALPENDING:" + text);
}

void HVNotifier::postRecoveredCountIncrement(const std::string& text)
{
    enqueue(queue, HVUiEvent::RecoveredCountInc, text);
}

void HVNotifier::postNoPendingOps(IdleSide side)
{
    const bool isOtherSideIdle =
        side == IdleSide::Uploads ? counts().activeDownloads() == 0 : counts().isJournalEmpty();
    if (isOtherSideIdle)
        enqueue(queue, HVUiEvent::NoPendingOps, "NOOPS");
}

void HVNotifier::postUploadInProgress(const std::string& text)
{
    enqueue(priorityQueue, HVUiEvent::UploadInProgress, text);
}

void HVNotifier::postSessionTimeout(const std::string& text)
{
    enqueue(priorityQueue, HVUiEvent::SessionHvServerTimeout, text);
}

const TransferCounts& HVNotifier::counts() const
{
    static const NoTransfers noTransfers;
    const auto* const linked = transferCounts.load();
    return linked != nullptr ? *linked : noTransfers;
}

bool HVNotifier::isWithinRateLimit()
{
    const std::lock_guard lock(rateMutex);
    return timing.rateWindow.count() == 0 || rateLimit.admits(RateLimit::Clock::now());
}

void HVNotifier::enqueue(Queue& target, HVUiEvent event, std::string text)
{
    const std::lock_guard lock(queueMutex);
    target.push_back({event, std::move(text)});
}

} // namespace Havena
