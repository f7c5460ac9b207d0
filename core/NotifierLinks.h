#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// What the notifier needs of the layers above it. Every method may be called from any thread.

namespace Havena {

/// Stored activities as JSON texts, by row id.
using ActivityRows = std::map<int, std::string>;

/// The activity log.
class ActivityStore {
public:
    virtual ~ActivityStore() = default;

    virtual bool addActivity(const std::string& record, int type) = 0;
    virtual bool getActivities(ActivityRows& rows) = 0;
};

using UploadStatusCallback = std::function<void(const std::string& statusLine)>;
using DownloadProgressCallback = std::function<void(const std::string& fileName, const std::string& progress)>;

/// The owner of the connector whose transfers report their progress.
class ProgressSource {
public:
    virtual ~ProgressSource() = default;

    [[nodiscard]] virtual bool hasConnector() const = 0;

    /// Gives the callbacks to the present connector and to every later one. Empty functions remove them.
    virtual void setProgressCallbacks(UploadStatusCallback onUpload, DownloadProgressCallback onDownload) = 0;
};

/// The work under way. Asked on the thread that posts a status line, with whatever locks that thread holds.
class TransferCounts {
public:
    virtual ~TransferCounts() = default;

    [[nodiscard]] virtual std::uint32_t pendingUploads() const = 0;
    [[nodiscard]] virtual std::uint32_t uploadsInProgress() const = 0;
    [[nodiscard]] virtual std::uint32_t activeDownloads() const = 0;
    [[nodiscard]] virtual bool isJournalEmpty() const = 0;
};

} // namespace Havena
