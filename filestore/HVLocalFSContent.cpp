#include "filestore/HVLocalFS.h"

#include "core/AbandonedAnswer.h"
#include "core/Activities.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/ProcessState.h"
#include "core/Text.h"
#include "filestore/HVDownloader.h"
#include "filestore/ServerPlaces.h"
#include "platform/Files.h"

#include <ctime>
#include <thread>

namespace Havena {
namespace {

using namespace std::chrono_literals;

constexpr auto kLongestWaitForData = 300s;
/// How often a read far ahead of its download looks for a free range slot.
constexpr auto kRangeRetry = 100ms;
constexpr std::int64_t kRangedReadGap = 10'000'000;
/// How long a read waits for the first bytes of its download before it asks the server for its range itself.
constexpr auto kFirstBytesPatience = 1s;
/// How long the kernel believes a size that it was told, and a little more.
constexpr auto kKernelTrustsSize = 1050ms;

/// The failed file's path, which the activity names.
constexpr int kFailureArguments = 1;

/// The first activity whose message has the text in it.
std::optional<std::string> lookupErrorText(const std::string& errorText)
{
    for (const auto& [code, activity] : kActTable) {
        if (!errorText.empty() && activity.argCount == kFailureArguments && containsNoCase(activity.message, errorText))
            return code;
    }
    return std::nullopt;
}

/// The kernel ends a file at the size that it knows. When the server's copy has turned out longer, the answer to a read
/// is held back until the kernel asks for the size again; else the reader would take a part for the whole.
void outlastStaleSize(const HVFSEntry& file)
{
    const auto resizedAt = underModelLock([&] { return file.cache.resizedAt; });
    if (resizedAt != Clock::time_point{})
        std::this_thread::sleep_until(resizedAt + kKernelTrustsSize);
}

/// For the same reason an append may be aimed at an end that is none any more: that of a handle opened for appending,
/// and, while the kernel still trusts the size that it knew, a write where a program that asked for the end was told
/// it. At the end that it meant, it neither overwrites what another client wrote beyond that, nor leaves a gap. A write
/// of the same handle that goes on from where such a write was told that it went follows it there, however late.
std::int64_t correctAppend(const OpenFile& handle, std::int64_t offset, std::int64_t length)
{
    const ModelLock lock;
    auto& file = *handle.file;
    const bool isSizeTrusted = Clock::now() < file.cache.resizedAt + kKernelTrustsSize;
    const bool isStale =
        offset == file.cache.staleEnd && (handle.options.appends || isSizeTrusted || handle.isEndShifted);
    file.cache.staleEnd = isStale ? offset + length : -1;
    handle.isEndShifted = isStale;
    return isStale ? file.size : offset;
}

/// After a write to the range, or a change of size when the range is empty.
void noteChange(HVFSEntry& file, std::int64_t size, std::int64_t offset = 0, std::int64_t length = 0)
{
    const ModelLock lock;
    for (auto& changes : file.cache.recovery.change().changesSinceCopied) {
        if (length > 0)
            changes.since.add(offset, length);
        else
            changes.since.cut(size);
    }
    file.size = size;
    file.modifiedTime = std::time(nullptr);
    file.cache.version = newContentVersion();
    file.cache.awaitsQueueing = true;
    file.cache.uploadFailed = false;
}

bool mayWrite(const HVFSEntry& file, const std::string& path)
{
    if (underModelLock([&] { return file.writable; }) || isTemporaryName(path))
        return true;
    logError("writeFile", " Folder ", path, " is read only location ");
    return false;
}

/// The cached copy; else the download to wait for, or whose failure to report.
struct Source {
    std::shared_ptr<DiskFile> copy;
    DownloadPtr download;
};

Source sourceOf(const OpenFile& handle)
{
    const ModelLock lock;
    const auto& cache = handle.file->cache;
    if (cache.descriptor)
        return {cache.descriptor, nullptr};
    const auto latest = cache.download.lock();
    return {nullptr, latest ? latest : handle.download};
}

/// A read stops waiting at its deadline, or once its answer is abandoned: its program has been told that it failed.
bool mayGoOnWaiting(Clock::time_point deadline)
{
    return Clock::now() < deadline && !isAnswerAbandoned();
}

/// What a ranged read has learnt of the server's file, until its download tells.
void noteServerSize(HVFSEntry& file, std::int64_t size)
{
    const ModelLock lock;
    if (file.parent != nullptr && !file.cache.complete)
        file.correctSize(size);
}

} // namespace

OutPayload<std::size_t> HVLocalFS::readFile(const OpenFile& handle, const std::string& path, std::span<char> buffer,
                                            std::int64_t offset)
{
    const auto source = sourceOf(handle);
    if (!source.copy && !source.download) {
        logError("openFile", "Could not find ongoing download for ", path);
        reportFailure(path, "");
        return std::errc::io_error;
    }
    const auto count = source.copy ? source.copy->read(buffer, offset)
                                   : readWhileDownloading(handle, *source.download, path, buffer, offset);
    outlastStaleSize(*handle.file);
    return count;
}

OutPayload<std::size_t> HVLocalFS::readWhileDownloading(const OpenFile& handle, DownloadRecord& download,
                                                        const std::string& path, std::span<char> buffer,
                                                        std::int64_t offset)
{
    const auto deadline = Clock::now() + kLongestWaitForData;
    const auto askAfter = Clock::now() + kFirstBytesPatience;
    const auto wantedEnd = offset + std::ssize(buffer);
    for (auto patience = 0ms; mayGoOnWaiting(deadline); patience = kRangeRetry) {
        const auto progress = download.waitForBytes(wantedEnd, patience);
        if (progress.outcome) {
            if (const auto copy = sourceOf(handle).copy)
                return copy->read(buffer, offset);
            logError("openFile", path, " file download failed");
            if (progress.outcome != DownloadOutcome::Cancelled)
                reportFailure(path, progress.message);
            return std::errc::io_error;
        }
        if (!progress.partialFile) {
            if (auto read = askForFirstBytes(handle.file, path, buffer, offset, askAfter))
                return *read;
            continue;
        }
        if (progress.received == progress.length) {
            download.waitForDownload(); // so that whoever has read all of a file finds its copy in the cache
            continue;
        }

        // The kernel asks for whole pages, so the last read of a file reaches past its end.
        const auto end = progress.clamp(wantedEnd);
        const auto wanted = buffer.first(std::max<std::int64_t>(0, end - offset));
        if (progress.received >= end || wanted.empty())
            return progress.partialFile->read(wanted, offset);
        if (end - progress.received <= kRangedReadGap)
            continue;
        // Without a length from the server, the read may reach past the end: the server answers with what there is.
        if (const auto slot = rangeSlots.tryAcquire()) {
            logDebug("openFile", path, " File is progress ", progress.received, " bytes not enough for the required ",
                     end, " bytes.  Fetching using range call ... ");
            return readRange(handle.file, path, wanted, offset);
        }
    }
    logError("openFile", path, " Took too long to for the file to download! ");
    return std::errc::io_error;
}

std::optional<OutPayload<std::size_t>> HVLocalFS::askForFirstBytes(const EntryPtr& file, const std::string& path,
                                                                   std::span<char> buffer, std::int64_t offset,
                                                                   Clock::time_point askAfter)
{
    // The download may be queued behind others, or held by a server that says nothing or by an overdue move.
    if (!isAnsweringTheKernel() || (Clock::now() < askAfter && !HVConnector::isServerSilent() && !isMoveOverdue()))
        return std::nullopt;
    if (const auto slot = rangeSlots.tryAcquire())
        return readRange(file, path, buffer, offset);
    return std::nullopt;
}

OutPayload<std::size_t> HVLocalFS::readRange(const EntryPtr& file, const std::string& path, std::span<char> buffer,
                                             std::int64_t offset)
{
    const PinnedPath pinned(file);
    const auto connector = HVUtil::instance().getConnector();
    if (!connector || !pinned.isOnServer())
        return std::errc::io_error;
    const auto result = connector->getRange({.remotePath = pinned.path(),
                                             .fileName = splitPath(pinned.path()).name,
                                             .cancelFlag = &abortDownloadsFlag,
                                             .start = offset},
                                            buffer);
    if (result && result.fileSize != kUnspecified)
        noteServerSize(*file, result.fileSize);
    if (result)
        return static_cast<std::size_t>(result.received);
    if (!abortDownloadsFlag.isSet())
        reportFailure(path, result.errorText);
    return std::errc::io_error;
}

/// `EACCES`, and the user is told, when the download fails; `EIO` for a request that gives up on a silent server.
OutPayload<std::shared_ptr<DiskFile>> HVLocalFS::awaitWholeCopy(const OpenFile& handle, const std::string& path)
{
    auto source = sourceOf(handle);
    if (source.copy)
        return source.copy;
    if (!source.download || source.download->isForsaken) {
        // The handle was opened without the content, or its download was given up.
        auto fetch = fetchContent(handle.file, path);
        if (!fetch)
            return std::errc::permission_denied; // gone, or above the download limit
        source.download = std::move(fetch.value);
    }
    std::string errorText;
    std::int64_t received = -1;
    auto lastNews = Clock::now(); // of the server, about this download
    for (bool over = source.download == nullptr; !over && !isAnswerAbandoned();) {
        const auto progress = source.download->waitForDownload(kRangeRetry);
        over = progress.outcome.has_value();
        errorText = progress.message;
        // A request does not wait for a download that brings nothing from a server known to be silent, nor longer
        // than for any answer of the server once the download has asked: the download itself may wait far longer.
        // Bytes arriving on any connection end the knowledge of silence. One that waits its turn is not held up by
        // the server.
        const auto now = Clock::now();
        const bool isStalled = std::exchange(received, progress.received) == progress.received;
        if (!isStalled || !progress.isAsked)
            lastNews = now;
        const bool isHung = now - lastNews >= kLongestServerWait;
        if (!over && isStalled && isAnsweringTheKernel() && (isHung || HVConnector::isServerSilent())) {
            logError("writeFile", "The server has not answered for the content of ", path);
            if (isHung)
                source.download->isForsaken = true;
            return std::errc::io_error;
        }
    }
    if (isAnswerAbandoned())
        return std::errc::permission_denied; // whoever asked has been told that it failed
    auto copy = sourceOf(handle).copy;
    if (!copy) {
        logInfo("writeFile", "Unable to open file ", path, ' ', errorText);
        reportFailure(path, errorText);
        return std::errc::permission_denied;
    }
    return copy;
}

std::errc HVLocalFS::writeFile(const OpenFile& handle, const std::string& path, std::span<const char> data,
                               std::int64_t offset)
{
    auto& file = *handle.file;
    if (!mayWrite(file, path))
        return std::errc::permission_denied;
    const auto whole = awaitWholeCopy(handle, path);
    if (!whole)
        return whole.status;
    const auto& copy = whole.value;
    const std::lock_guard content(file.contentMutex);
    if (aborted || isAnswerAbandoned())
        return std::errc::permission_denied;

    offset = correctAppend(handle, offset, std::ssize(data));
    const auto oldSize = underModelLock([&] { return file.size; });
    try {
        copy->write(data, offset);
    } catch (const std::system_error&) {
        // A full disk may have taken a part. The caller is told that nothing was written, so the file must not grow.
        copy->resize(oldSize);
        noteChange(file, oldSize, offset, std::ssize(data));
        throw;
    }
    noteChange(file, std::max(oldSize, offset + std::ssize(data)), offset, std::ssize(data));
    return kSuccess;
}

std::errc HVLocalFS::setSize(const OpenFile& handle, const std::string& path, std::int64_t size)
{
    auto& file = *handle.file;
    if (!mayWrite(file, path))
        return std::errc::permission_denied;
    if (size == 0)
        replaceByEmptyCopy(handle.file);

    const auto whole = awaitWholeCopy(handle, path);
    if (!whole)
        return whole.status;
    const auto& copy = whole.value;
    const std::lock_guard content(file.contentMutex);
    if (aborted || isAnswerAbandoned())
        return std::errc::permission_denied;
    copy->resize(size);
    logInfo(__func__, path, " : ", size);
    noteChange(file, size);
    underModelLock([&] { file.cache.staleEnd = -1; });
    return kSuccess;
}

/// Spares a file that is about to be emptied its download. Only its size as the volume shows it is still of use: the
/// upload finds a conflict unless the server's file still has it. The size that a download now on its way would bring
/// is not waited for, as it may be another client's file, which the user never saw.
void HVLocalFS::replaceByEmptyCopy(const EntryPtr& file)
{
    std::unique_lock names(namesMutex);
    ModelLock lock;
    if (file->cache.complete || aborted)
        return;
    const auto path = file->getFullPath();
    lock.unlock();
    auto copy = createFile(path);

    lock.lock();
    updateCachedFileData(*file, 0, std::exchange(file->size, 0), lock);
    adoptCopy(*file, std::move(copy), lock);
    const auto download = file->cache.download.lock();
    lock.unlock();
    names.unlock();
    if (download)
        HVDownloader::instance().cancel(download);
}

std::unique_ptr<Snapshot> HVLocalFS::takeSnapshot(HVFSEntry& file)
{
    const std::lock_guard content(file.contentMutex);
    std::unique_lock names(namesMutex);
    const auto copy = openCopy(file);
    if (!copy)
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "cached copy");
    auto snapshot = std::make_unique<Snapshot>(scratchPrefix("uploadtmp"));
    underModelLock([&] {
        snapshot->version = file.cache.version;
        snapshot->isBeingWritten = file.cache.writeHandles > 0;
    });
    names.unlock();

    snapshot->size = copy->size();
    snapshot->modifiedTime = copy->modifiedTime();
    platform::copyFileFast(copy->descriptor(), snapshot->scratch.path);
    return snapshot;
}

void HVLocalFS::reportFailure(const std::string& path, const std::string& errorText)
{
    if (recentReports.contains(path))
        return;
    recentReports.add(path);

    auto& notifier = HVNotifier::instance();
    if (const auto code = lookupErrorText(errorText))
        notifier.storeAndPost(formatActivity(*code, {path}));
    else if (!errorText.empty())
        notifier.storeAndPost(formatActivity("Act54", {path, errorText}));
    else
        notifier.storeAndPost(formatActivity("Act59", {"Open file failed: " + path}));
}

} // namespace Havena
