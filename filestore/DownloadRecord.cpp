#include "filestore/DownloadRecord.h"

namespace Havena {

void DownloadRecord::ask()
{
    const std::lock_guard lock(mutex);
    progress.isAsked = true;
}

void DownloadRecord::start(std::shared_ptr<DiskFile> partialFile, std::int64_t length)
{
    const std::lock_guard lock(mutex);
    progress.partialFile = std::move(partialFile);
    progress.length = length;
    changed.notify_all();
}

void DownloadRecord::advance(std::int64_t received)
{
    {
        const std::lock_guard lock(mutex);
        progress.received = received;
    }
    changed.notify_all();
}

void DownloadRecord::finish(DownloadOutcome outcome, std::string message)
{
    const std::lock_guard lock(mutex);
    progress.partialFile.reset();
    progress.outcome = outcome;
    progress.message = std::move(message);
    changed.notify_all();
}

bool DownloadRecord::isFinished() const
{
    const std::lock_guard lock(mutex);
    return progress.outcome.has_value();
}

DownloadProgress DownloadRecord::waitForBytes(std::int64_t end, Clock::duration patience)
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, patience, [&] {
        return progress.outcome || (progress.partialFile && progress.received >= progress.clamp(end));
    });
    return progress;
}

DownloadProgress DownloadRecord::waitForDownload()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return progress.outcome.has_value(); });
    return progress;
}

DownloadProgress DownloadRecord::waitForDownload(Clock::duration patience)
{
    std::unique_lock lock(mutex);
    changed.wait_for(lock, patience, [this] { return progress.outcome.has_value(); });
    return progress;
}

} // namespace Havena
