#include "filestore/HVJournal.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "core/Text.h"
#include "filestore/ServerChanges.h"
#include "filestore/ServerGate.h"
#include "filestore/ServerPlaces.h"

namespace Havena {
namespace {

void store(const char* code, const std::vector<std::string>& arguments)
{
    HVNotifier::instance().addActivity(formatActivity(code, arguments));
}

std::int64_t serverSizeOf(const HVRecord& record)
{
    const auto size = parseInteger<std::int64_t>(fieldOf(record, kFieldFullSize));
    if (!size)
        logError("isOkToUpload", "WARNING: Fullsize key not present for ", fieldOf(record, kFieldName), " Assuming 0 ");
    return size.value_or(0);
}

TransferResult sendSnapshot(const Snapshot& snapshot, const std::string& serverPath)
{
    const auto connector = HVUtil::instance().getConnector();
    if (!connector)
        return {.errorText = unreachable(serverPath).errorText};
    const UploadRequest request{.remoteFolder = splitRemotePath(serverPath).folder,
                                .localPath = snapshot.scratch.path,
                                .nameSourcePath = serverPath,
                                .cancelFlag = &abortUploadsFlag,
                                .date = formatDateParameter(snapshot.modifiedTime)};
    return snapshot.size > 0 ? connector->chunkedUploadFile(request) : connector->uploadFile(request);
}

/// The upload overwrites what the server has at the file's place, which must not stand for another item that the
/// volume shows.
bool passesGate(const JournalRecord& record)
{
    const ModelLock lock;
    const auto& file = *record.node;
    const auto verdict = mayDestroyAt(file.serverPlace, &file, record.replaces.get(), lock);
    if (!verdict)
        logError("handleCreateFileOP", serverPathOf(file, lock), " still stands for ", verdict.blocker->getFullPath(),
                 " on the volume. Not overwriting it");
    return static_cast<bool>(verdict);
}

} // namespace

/// One file on its way.
struct HVJournal::Upload {
    const JournalRecord& record;
    UploadCause cause;
    LocalFile local;
    std::string serverPath;

    [[nodiscard]] const char* tag() const
    {
        return cause == UploadCause::Write ? "handleCreateFileOP" : "handleRenameOP";
    }
    [[nodiscard]] const std::string& causePath() const
    {
        return cause == UploadCause::Write ? local.path : record.path;
    }
};

HVJournal::LocalFile HVJournal::localFileOf(const HVFSEntry& file)
{
    const ModelLock lock;
    const auto path = file.getFullPath();
    return {.path = path,
            .cacheFile = HVLocalFS::instance().cachePathOf(path),
            .isGone = file.parent == nullptr || file.tracking == Tracking::Unannounced,
            .isCached = file.cache.complete,
            .isUnsent = file.cache.version != file.cache.serverVersion || !file.onServer};
}

void HVJournal::handleCreateFileOP(const JournalRecord& record)
{
    if (localFileOf(*record.node).isUnsent) {
        sendFile(record, UploadCause::Write);
        return;
    }
    // The upload before this one has already taken the newest content along.
    uploads.pending.countDown();
    ++uploads.skipped;
}

/// Gives a file that the server does not have its place there, or that of the item which it overwrites. `knownSize`
/// receives the size to judge a conflict by. Refused when the file's folder can't be made there.
HVJournal::UploadCheck HVJournal::takePlace(const JournalRecord& record, std::int64_t& knownSize)
{
    auto& file = *record.node;
    const auto& place = record.place->place;
    ModelLock lock;
    knownSize = file.onServer ? file.cache.serverSize : -1;
    if (file.onServer)
        return UploadCheck::Ok;
    serverIndex().place(file, place);
    lock.unlock();

    if (!ensureFolder(place.folder))
        return UploadCheck::Refused;
    const auto way = clearTheWay(record.node, place, record.replaces);
    if (!way.result) {
        logError("handleCreateFileOP", way.result.errorText);
        return UploadCheck::Unreachable;
    }
    if (const auto& old = way.overwritten) {
        lock.lock();
        serverIndex().place(file, old->serverPlace);
        file.onServer = true;
        file.cache.serverSize = old->cache.complete ? old->cache.serverSize : old->size;
        forgetServerCopy(*old, lock);
    }
    return UploadCheck::Ok;
}

void HVJournal::sendFile(const JournalRecord& record, UploadCause cause)
{
    std::int64_t knownSize = -1;
    auto placed = takePlace(record, knownSize);
    if (placed == UploadCheck::Ok && !passesGate(record))
        placed = UploadCheck::Refused;
    const PinnedPath pinned(record.node);
    const Upload upload{record, cause, localFileOf(*record.node), pinned.path()};
    uploads.pending.countDown();
    if (upload.local.isGone) {
        skipDeletedFile(upload);
        return;
    }

    // A file without a folder on the server is refused like one in conflict: nothing was sent.
    switch (placed == UploadCheck::Ok ? isOkToUpload(upload.serverPath, knownSize) : placed) {
    case UploadCheck::Ok:
        uploadFile(upload);
        break;
    case UploadCheck::Refused:
        reportFailedUpload(*record.node, formatActivity("Act35", {upload.causePath()}));
        break;
    case UploadCheck::Unreachable:
        failUpload(upload, unreachable(upload.serverPath).errorText);
        break;
    }
}

void HVJournal::uploadFile(const Upload& upload)
{
    auto& file = *upload.record.node;
    std::unique_ptr<Snapshot> snapshot;
    try {
        snapshot = HVLocalFS::instance().takeSnapshot(file);
    } catch (const std::exception& error) {
        logError(__func__, "Caught Exception [", error.what(), "][", upload.local.cacheFile, "]");
        localFileOf(file).isGone ? skipDeletedFile(upload) : failUpload(upload, error.what());
        return;
    }

    ++uploads.running;
    announceUpload(upload);
    const auto result = sendSnapshot(*snapshot, upload.serverPath);
    uploads.running.countDown();
    if (!result) {
        failUpload(upload, result.errorText);
        return;
    }

    underModelLock([&](const ModelLock& lock) {
        file.onServer = true;
        takeServerPlace(upload.record.node, Arrival::Overwrote, lock);
        updateCachedFileData(file, snapshot->version, snapshot->size, lock);
    });
    ++uploads.succeeded;
    HVNotifier::instance().postUploadStatus("|SUCCESS|NAME:" + upload.serverPath);
    store("Act39", {splitRemotePath(upload.serverPath).name});
    removeReplaced(upload.record);
}

void HVJournal::announceUpload(const Upload& upload)
{
    const auto& local = upload.local;
    const auto folder = splitRemotePath(upload.serverPath).folder;
    if (upload.cause == UploadCause::Write) {
        logInfo(upload.tag(), " EXECUTING JOURNAL: [", HVUtil::operationName(upload.record.op), "] ", local.cacheFile,
                " ---> ", folder);
        store("Act36", {local.path});
    } else {
        logInfo(upload.tag(), " Uploading ", local.cacheFile, " to ", folder);
        store("Act43", {local.path});
    }

    if (!uploadsCounted.exchange(false))
        return;
    if (const std::uint32_t more = uploads.pending; more > 0)
        store("Act37", {upload.causePath(), std::to_string(more)});
    else
        store("Act36", {upload.causePath()});
}

void HVJournal::skipDeletedFile(const Upload& upload)
{
    logInfo(upload.tag(), " Local file ", upload.local.cacheFile, " not found. Journal OP ",
            HVUtil::operationName(upload.record.op), " ignored");
    ++uploads.skipped;
    removeReplaced(upload.record);
}

void HVJournal::failUpload(const Upload& upload, const std::string& errorText)
{
    auto& file = *upload.record.node;
    const auto& cacheFile = upload.local.cacheFile;
    const auto [folder, name] = splitRemotePath(upload.serverPath);
    HVNotifier::instance().postUploadStatus("|FAILED|NAME:" + upload.serverPath);
    if (localFileOf(file).isGone) {
        ++uploads.failed;
        HVNotifier::instance().postNotification(formatActivity("Act102"));
        logError(upload.tag(), " Failed uploading file ", cacheFile, " to ", folder,
                 " because original file is deleted.");
        return;
    }
    logError(upload.tag(), " Failed uploading ", cacheFile, " to ", folder, " with message [", errorText, "]");
    reportFailedUpload(file, upload.cause == UploadCause::Write ? formatActivity("Act38", {name})
                                                                : formatActivity("Act83", {name, errorText}));
}

void HVJournal::reportFailedUpload(HVFSEntry& file, const std::string& activity)
{
    ++uploads.failed;
    HVLocalFS::instance().saveFailedUpload(file);
    underModelLock([&] { file.cache.uploadFailed = !file.cache.awaitsQueueing; });
    HVNotifier::instance().addActivity(activity);
    HVNotifier::instance().postRecoveredCountIncrement("1");
}

HVJournal::UploadCheck HVJournal::isOkToUpload(const std::string& serverPath, std::int64_t knownSize)
{
    auto verdict = UploadCheck::Ok;
    if (knownSize > 0) {
        HVRecord record;
        const auto lookup = HVUtil::instance().getFileInfoWrap(serverPath, record);
        if (lookup == RemoteLookup::Unknown)
            return UploadCheck::Unreachable;
        if (const auto size = lookup == RemoteLookup::Present ? serverSizeOf(record) : knownSize; size != knownSize) {
            logError(__func__, "CONFLICT: Remote copy of [", serverPath, "] has changed. [", knownSize, "] != [", size,
                     "] DO NOT UPLOAD! ");
            verdict = UploadCheck::Refused;
        }
    }

    const auto folder = splitRemotePath(serverPath).folder;
    const auto lookup = lookUpOnServer(folder);
    if (lookup == RemoteLookup::Present)
        return verdict;
    if (lookup == RemoteLookup::Unknown)
        return verdict == UploadCheck::Ok ? UploadCheck::Unreachable : verdict;
    logDebug(__func__, "Parent folder not exists on server - create one!");
    const auto [above, name] = splitRemotePath(folder.substr(0, folder.size() - 1));
    const auto created = createFolderOnServer(above, name, "");
    if (created)
        return verdict;
    logError(__func__, " Failed creating folder ", folder, " with message [", created.errorText, "]");
    return UploadCheck::Refused;
}

} // namespace Havena
