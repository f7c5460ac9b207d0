#pragma once

#include "core/HVService.h"
#include "core/NotifierLinks.h"
#include "core/RateLimit.h"
#include "core/UiEvents.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace Havena {

/// The notifier's pace.
struct NotifierTiming {
    std::chrono::milliseconds connectorRetry{500};
    std::chrono::milliseconds postInterval{100};
    std::chrono::milliseconds postTimeout{1000};
    std::chrono::milliseconds tick{5000};
    std::chrono::milliseconds rateWindow{20000}; ///< holds three notifications; 0 lifts the limit
};

/// The side that has just run out of work.
enum class IdleSide { Uploads = 1, Downloads = 2 };

struct HVNotifierMessage {
    HVUiEvent event;
    std::string text;
};

/// Keeps the user-interface application informed. The post methods only queue, from any thread and also before
/// start(); a thread of the notifier sends one message at a time, and drops the one that it cannot deliver.
/// Its mutexes are leaves: none is held during a post or a call into another layer.
class HVNotifier : public HVService<HVNotifier> {
public:
    // Each link must outlive its use. Without one nothing is stored, no connector is awaited and all counts are 0.
    void setActivityStore(ActivityStore* store) { activityStore = store; }
    void setProgressSource(ProgressSource* source) { progressSource = source; }
    void setTransferCounts(const TransferCounts* counts) { transferCounts = counts; }

    /// Only while stopped. Opens a fresh window for notifications.
    void setTiming(const NotifierTiming& newTiming);

    // Activity records, as formatActivity() makes them
    void addActivity(const std::string& record);
    bool readActivities(ActivityRows& rows);
    /// Dropped without a trace when the window has had its three.
    void postNotification(const std::string& record);
    /// addActivity(), then postNotification().
    void storeAndPost(const std::string& record);

    // Status lines
    void postUploadStatus(const std::string& text);
    /// With `reportNoPendingOps`, "NOOPS" follows the line when nothing at all is under way.
    void postDownloadStatus(const std::string& text, bool reportNoPendingOps);
    void postDownloadProgress(const std::string& fileName, const std::string& progress);
    void postDeleteStatus(const std::string& text);
    void postTotalPending(const std::string& text);
    void postRecoveredCountIncrement(const std::string& text);
    /// Posts "NOOPS" when the other side has nothing to do either.
    void postNoPendingOps(IdleSide side);

    // These two overtake everything above.
    void postUploadInProgress(const std::string& text);
    void postSessionTimeout(const std::string& text);

    /// A failed listing is reported on the next tick, about once a minute at most, unless it is cleared before.
    void setListingFailed() { listingFailed = true; }
    void clearListingFailed() { listingFailed = false; }

private:
    using Queue = std::deque<HVNotifierMessage>;
    static constexpr int kNotificationsPerWindow = 3;

    void process() override;
    void onStop() override;
    void awaitConnector();
    void installCallbacks();
    void posterLoop();
    void tickLoop();

    [[nodiscard]] const TransferCounts& counts() const;
    [[nodiscard]] bool isWithinRateLimit();
    void enqueue(Queue& target, HVUiEvent event, std::string text);
    std::optional<HVNotifierMessage> takeNext();

    std::atomic<ActivityStore*> activityStore{nullptr};
    std::atomic<ProgressSource*> progressSource{nullptr};
    std::atomic<const TransferCounts*> transferCounts{nullptr};
    std::atomic<bool> listingFailed{false};
    NotifierTiming timing;

    std::mutex rateMutex;
    RateLimit rateLimit{kNotificationsPerWindow, timing.rateWindow}; // guarded by rateMutex

    std::mutex queueMutex;
    Queue queue;         // guarded by queueMutex
    Queue priorityQueue; // guarded by queueMutex
};

} // namespace Havena
