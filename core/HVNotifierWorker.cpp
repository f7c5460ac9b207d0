// The notifier's two threads: the worker, which ticks, and the poster, which empties the queues.

#include "core/HVNotifier.h"

#include "core/Activities.h"
#include "core/ListingReports.h"
#include "core/Log.h"

#include <thread>

namespace Havena {

void HVNotifier::process()
{
    awaitConnector();
    installCallbacks();
    std::thread poster(&HVNotifier::posterLoop, this);
    tickLoop();
    poster.join();

    // A stop that came while the callbacks were being installed found nothing to remove.
    onStop();
}

void HVNotifier::onStop()
{
    if (auto* const source = progressSource.load())
        source->setProgressCallbacks({}, {});
}

void HVNotifier::awaitConnector()
{
    const auto* const source = progressSource.load();
    while (source != nullptr && !source->hasConnector() && !isStopRequested()) {
        logInfo("process", "The network connector object not yet instantiated - waiting to retry.");
        sleepFor(timing.connectorRetry);
    }
}

void HVNotifier::installCallbacks()
{
    auto* const source = progressSource.load();
    if (source == nullptr || isStopRequested())
        return;
    source->setProgressCallbacks(
        [this](const std::string& statusLine) { postUploadStatus(statusLine); },
        [this](const std::string& fileName, const std::string& progress) { postDownloadProgress(fileName, progress); });
}

void HVNotifier::posterLoop()
{
    while (sleepFor(timing.postInterval)) {
        if (const auto message = takeNext())
            uiPostElementFromQueue(message->event, message->text, timing.postTimeout);
    }
}

std::optional<HVNotifierMessage> HVNotifier::takeNext()
{
    const std::lock_guard lock(queueMutex);
    auto& source = priorityQueue.empty() ? queue : priorityQueue;
    if (source.empty())
        return std::nullopt;
    auto message = std::move(source.front());
    source.pop_front();
    return message;
}

void HVNotifier::tickLoop()
{
    ListingReports reports;
    while (sleepFor(timing.tick)) {
        if (reports.mayReportOnThisTick() && listingFailed.exchange(false)) {
            storeAndPost(formatActivity("Act64"));
            reports.noteReport();
        }
    }
}

} // namespace Havena
