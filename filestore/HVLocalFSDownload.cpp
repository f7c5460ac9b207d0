/*
 * Brings a file's content from the server into the local cache. downloadFromServer takes one
 * record to its end: transfer fills a scratch file while readers already follow the record's
 * progress, and installDownload moves that file into place as the cached copy. The record is
 * finished last, because a reader woken by its outcome looks for the copy in the cache at once.
 * The remaining methods let other threads wait for a download or for a busy mark to go.
 */
#include "filestore/HVLocalFS.h"

#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "filestore/ServerPlaces.h"

#include <filesystem>

namespace Havena {
namespace {

constexpr std::chrono::seconds kBusyFor{1};

/// False once the file has been emptied, or a newer download has taken over.
bool isStillWanted(const DownloadPtr& record)
{
    // The caller holds the model lock, as these fields change under it.
    const auto& file = *record->file;
    return file.parent != nullptr && !file.cache.complete && file.cache.download.lock() == record;
}

// An unspecified length only lifts the busy mark. A known one also corrects the size, unless the
// file was emptied or taken over meanwhile, when it would overwrite the newer size.
void clearBusy(const DownloadPtr& record, std::int64_t length)
{
    const ModelLock lock;
    if (isStillWanted(record) && length != kUnspecified)
        record->file->correctSize(length);
    record->file->cache.busySince = {};
    modelChanged.notify_all();
}

// The progress text may bring a further field: the start of /a.txt with size 10 is posted as
// |START|NAME:/a.txt|SIZE:10|PROGRESS:0|SPEED:0.
void postStatus(const DownloadRecord& record, const char* state, const char* progress, bool isLast)
{
    HVNotifier::instance().postDownloadStatus(
        concat('|', state, "|NAME:", record.serverPath, "|SIZE:", record.size, "|PROGRESS:", progress), isLast);
}

void reportEnd(const DownloadRecord& record, DownloadOutcome outcome)
{
    switch (outcome) {
    case DownloadOutcome::Done:
        postStatus(record, "SUCCESS", "100|SPEED:0", true);
        break;
    case DownloadOutcome::Cancelled:
        logInfo("downloadFromServer", " Downloading ", record.serverPath, " cancelled ");
        postStatus(record, "CANCELED", "100", true);
        break;
    case DownloadOutcome::Failed:
        logError("downloadFromServer", " Failed downloading ", record.serverPath);
        postStatus(record, "FAILED", "100", true);
        break;
    }
}

} // namespace

void HVLocalFS::downloadFromServer(const DownloadPtr& record)
{
    logTrace("downloadIfNeeded", " >> ", record->serverPath, " Downloading ");
    ++activeDownloads;
    postStatus(*record, "START", "0|SPEED:0", false);

    std::string errorText;
    // Stands if transfer throws, so the steps after the catch still run and nobody waits for the
    // record in vain.
    auto outcome = DownloadOutcome::Failed;
    try {
        HVNotifier::instance().addActivity(formatActivity("Act84", {record->serverPath}));
        outcome = transfer(record, errorText);
    } catch (const std::exception& error) {
        logError(__func__, "Caught Exception [", error.what(), "]");
        errorText = error.what();
    }

    clearBusy(record, kUnspecified);
    --activeDownloads;
    reportEnd(*record, outcome);
    record->finish(outcome, errorText);
}

DownloadOutcome HVLocalFS::transfer(const DownloadPtr& record, std::string& errorText)
{
    PinnedPath pinned(record->file);
    const auto connector = HVUtil::instance().getConnector();
    if (!connector || !pinned.isOnServer()) {
        logError("downloadFromServer", record->serverPath, " not found. Cannot download!");
        return DownloadOutcome::Failed;
    }

    const ScratchPath partial(scratchPrefix("downloadtmp"));
    auto copy = std::make_shared<DiskFile>(partial.path, DiskFile::Mode::CreateNew);
    // The path is free to change from here on, so installDownload asks for it anew. A known length
    // corrects the size before the record offers the partial file to readers.
    const auto onLength = [&](std::int64_t length) {
        pinned.release();
        clearBusy(record, length);
        record->start(copy, length);
    };
    // awaitWholeCopy counts the server's silence only against a download that has asked, so this
    // comes right before the request.
    record->ask();
    const auto result = connector->downloadFile({.remotePath = pinned.path(),
                                                 .fileName = splitPath(pinned.path()).name,
                                                 .localPath = partial.path,
                                                 .cancelFlag = &record->cancel,
                                                 .onLength = onLength,
                                                 .onWritten = [&](std::int64_t total) { record->advance(total); }});
    logDebug("downloadFile", "Download errorcode -> ", result.replyStatus, ": file -> ", record->serverPath);
    // A transfer that succeeded but is no longer wanted counts as cancelled, which keeps
    // readWhileDownloading from reporting a failure.
    if (result)
        return installDownload(record, partial.path, copy) ? DownloadOutcome::Done : DownloadOutcome::Cancelled;
    errorText = result.errorText;
    return record->cancel.isSet() ? DownloadOutcome::Cancelled : DownloadOutcome::Failed;
}

bool HVLocalFS::installDownload(const DownloadPtr& record, const std::string& partialPath,
                                std::shared_ptr<DiskFile> copy)
{
    auto& file = *record->file;
    const auto size = copy->size();

    // Held to the end, so that the path stays right while the model lock is dropped for the disk
    // work. replaceByEmptyCopy takes the same mutex and cannot empty the file between the check
    // and adoptCopy.
    const std::lock_guard names(namesMutex);
    ModelLock lock;
    if (!isStillWanted(record))
        return false;
    const auto path = file.getFullPath();
    lock.unlock();
    std::filesystem::rename(partialPath, makeRoomFor(path));

    lock.lock();
    file.correctSize(size);
    adoptCopy(file, std::move(copy), lock);
    updateCachedFileData(file, file.cache.version, size, lock);
    return true;
}

bool HVLocalFS::fetchWholeFile(const EntryPtr& file)
{
    const auto handle = attach(file, underModelLock([&] { return file->getFullPath(); }), {});
    if (!handle)
        return false;
    waitForDownload(*file);
    const ModelLock lock;
    closeFile(*handle.value, lock);
    return file->cache.complete;
}

// The record is fetched under the model lock but waited for without it, as the download needs that
// lock to install its copy.
void HVLocalFS::waitForDownload(const HVFSEntry& file)
{
    if (const auto download =
            underModelLock([&] { return file.cache.complete ? nullptr : file.cache.download.lock(); }))
        download->waitForDownload();
}

void HVLocalFS::waitWhileBusy(const HVFSEntry& file, ModelLock& lock)
{
    const auto isIdle = [&] { return file.cache.busySince == Clock::time_point{}; };
    // The limit counts from the mark, not from the call: a mark 0.4 s old is waited for 0.6 s at
    // most, one older than a second not at all. The caller then goes on although the file is still
    // marked.
    if (!isIdle())
        modelChanged.wait_until(lock, file.cache.busySince + kBusyFor, isIdle);
}

} // namespace Havena
