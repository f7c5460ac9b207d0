#include "filestore/HVJournal.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "core/Text.h"
#include "filestore/ServerChanges.h"
#include "filestore/ServerClearance.h"
#include "filestore/ServerGate.h"
#include "filestore/ServerPlaces.h"

namespace Havena {
namespace {

void store(const char* code, const std::vector<std::string>& arguments)
{
    HVNotifier::instance().addActivity(formatActivity(code, arguments));
}

TransferResult sendSnapshot(const Snapshot& snapshot, const std::string& serverPath, bool overwrite,
                            std::function<TransferResult(std::int64_t)> beforeLastPart)
{
    const auto connector = HVUtil::instance().getConnector();
    if (!connector)
        return {.errorText = unreachable(serverPath).errorText};
    const UploadRequest request{.remoteFolder = splitRemotePath(serverPath).folder,
                                .localPath = snapshot.scratch.path,
                                .nameSourcePath = serverPath,
                                .overwrite = overwrite,
                                .cancelFlag = &abortUploadsFlag,
                                .beforeLastChunk = std::move(beforeLastPart),
                                .date = formatDateParameter(snapshot.modifiedTime)};
    return snapshot.size > 0 ? connector->chunkedUploadFile(request) : connector->uploadFile(request);
}

} // namespace

/// One file on its way.
struct HVJournal::Upload {
    const JournalRecord& record;
    UploadCause cause;
    LocalFile local;
    std::string serverPath;
    Destruction destruction{};
    Clearance clearance{}; ///< sent without overwriting where the server had nothing at the path when asked

    [[nodiscard]] const char* tag() const
    {
        return cause == UploadCause::Write ? "handleCreateFileOP" : "handleRenameOP";
    }
    [[nodiscard]] const std::string& causePath() const
    {
        return cause == UploadCause::Write ? local.path : record.path;
    }
    /// What the user is told when the content did not get there.
    [[nodiscard]] std::string failureActivity(const std::string& errorText) const
    {
        const auto name = splitRemotePath(serverPath).name;
        return cause == UploadCause::Write ? formatActivity("Act38", {name})
                                           : formatActivity("Act83", {name, errorText});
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

/// A file whose rename has failed is renamed on the server first, so that it arrives where the volume shows it. Where
/// the server has another client's item there, the upload is in conflict; where the server fails, it goes to the old
/// name.
HVJournal::UploadCheck HVJournal::finishRenameFirst(const JournalRecord& record)
{
    if (!underModelLock([&](const ModelLock& lock) { return mayFinishRename(*record.node, lock); }))
        return UploadCheck::Ok;
    const auto finished = finishRename(record.node);
    if (!finished)
        logError("handleCreateFileOP", finished.errorText);
    return finished.isConflict ? UploadCheck::Conflict : UploadCheck::Ok;
}

/// Gives a file that the server does not have its place there, or that of the item which it overwrites. Refused when
/// the file's folder can't be made there.
HVJournal::UploadCheck HVJournal::takePlace(const JournalRecord& record)
{
    auto& file = *record.node;
    const auto& place = record.place->place;
    ModelLock lock;
    if (file.onServer)
        return UploadCheck::Ok;
    serverIndex().place(file, place);
    lock.unlock();

    if (!ensureFolder(place.folder))
        return UploadCheck::NoFolder;
    const auto way = clearTheWay(record.node, place, record.replaces);
    if (!way.result) {
        logError("handleCreateFileOP", way.result.errorText);
        return way.result.isConflict ? UploadCheck::Conflict : UploadCheck::Unreachable;
    }
    if (const auto& old = way.overwritten) { // the file stands for it on the server from now on
        lock.lock();
        serverIndex().place(file, old->serverPlace);
        file.onServer = true;
        file.cache.serverSize = sightingOf(*old).size;
        forgetServerCopy(*old, lock);
    }
    return UploadCheck::Ok;
}

void HVJournal::sendFile(const JournalRecord& record, UploadCause cause)
{
    auto placed = finishRenameFirst(record);
    if (placed == UploadCheck::Ok)
        placed = takePlace(record);
    const PinnedPath pinned(record.node);
    Upload upload{record, cause, localFileOf(*record.node), pinned.path()};
    uploads.pending.countDown();
    if (upload.local.isGone) {
        skipDeletedFile(upload);
        return;
    }

    if (placed == UploadCheck::Ok) {
        upload.destruction = {.kind = Destroys::Upload,
                              .subject = record.node,
                              .place = underModelLock([&] { return record.node->serverPlace; }),
                              .spared = record.replaces.get(),
                              .madeAt = record.madeAt};
        upload.clearance = askBeforeDestroying(upload.destruction);
        placed = checkOf(upload.clearance);
    }
    // A file without a folder on the server is refused: nothing was sent.
    if (placed == UploadCheck::Ok && !upload.clearance.hasFolder)
        placed = ensureServerFolder(upload.serverPath);
    switch (placed) {
    case UploadCheck::Ok:
        uploadFile(upload);
        break;
    case UploadCheck::Conflict:
        reportFailedUpload(*record.node, formatActivity("Act35", {upload.causePath()}));
        break;
    case UploadCheck::NoFolder:
        reportFailedUpload(*record.node, formatActivity("Act38", {splitRemotePath(upload.serverPath).name}));
        break;
    case UploadCheck::Unreachable:
        failUpload(upload, unreachable(upload.serverPath).errorText);
        break;
    }
}

void HVJournal::uploadFile(const Upload& upload)
{
    // The volume is being taken down, and what is unsent goes to the recovered folder with the rest. A copy to send,
    // or one to keep after a failure, would only hold up the end.
    const auto isEnding = [this] { return isStopRequested() || abortUploadsFlag; };
    const auto giveUpForTheEnd = [&] {
        ++uploads.failed;
        logError(upload.tag(), " Not sending ", upload.local.path, ": the volume is being taken down");
    };
    if (isEnding()) {
        giveUpForTheEnd();
        return;
    }
    auto& file = *upload.record.node;
    std::unique_ptr<Snapshot> snapshot;
    try {
        snapshot = HVLocalFS::instance().takeSnapshot(file);
    } catch (const std::exception& error) {
        logError(__func__, "Caught Exception [", error.what(), "][", upload.local.cacheFile, "]");
        localFileOf(file).isGone ? skipDeletedFile(upload) : failUpload(upload, error.what());
        return;
    }
    if (snapshot->isBeingWritten) {
        deferUntilClosed(upload);
        return;
    }

    ++uploads.running;
    announceUpload(upload);
    // The earlier parts may have taken long, and not every server refuses to overwrite.
    ServerResult lastLook;
    const auto lookAgain = [&](std::int64_t sent) {
        lastLook = askBeforeLastPart(upload.destruction, sent);
        return lastLook ? TransferResult{TransferOutcome::Completed} : TransferResult{.errorText = lastLook.errorText};
    };
    const auto result = sendSnapshot(*snapshot, upload.serverPath, !upload.clearance.isPlaceFree, lookAgain);
    uploads.running.countDown();
    if (!result) {
        // Held back before its last part, nothing of it is complete on the server.
        auto outcome = lastLook;
        if (outcome) {
            outcome = settleFailure(upload.destruction, upload.clearance,
                                    {false, result.errorText, result.isUnanswered}, {.size = snapshot->size});
        }
        if (outcome.isConflict) {
            reportFailedUpload(file, formatActivity("Act35", {upload.causePath()}));
            return;
        }
        if (!isEnding()) {
            failUpload(upload, result.errorText);
            return;
        }
        // The user is told of what was cut off, as of any failed upload; the rescue keeps its content.
        giveUpForTheEnd();
        HVNotifier::instance().postUploadStatus("|FAILED|NAME:" + upload.serverPath);
        HVNotifier::instance().addActivity(upload.failureActivity(result.errorText));
        return;
    }

    underModelLock([&](const ModelLock& lock) {
        file.onServer = true;
        takeServerPlace(upload.record.node, Arrival::Overwrote, lock);
        noteArrival(upload.serverPath);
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

/// Nothing of a file that is open for writing reaches the server: its content may be half-written. Its last close
/// queues it again, or has done so since the snapshot was taken.
void HVJournal::deferUntilClosed(const Upload& upload)
{
    logInfo(upload.tag(), " ", upload.local.path, " is open for writing. It is sent once closed");
    ++uploads.skipped;
    const auto& file = upload.record.node;
    ModelLock lock;
    if (file->cache.writeHandles > 0)
        file->cache.awaitsQueueing = true;
    else
        addJournalEntry(lock, [&](JournalQueue& records) { records.addWrite(file, {}); });
    lock.unlock();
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
    reportFailedUpload(file, upload.failureActivity(errorText));
}

void HVJournal::reportFailedUpload(HVFSEntry& file, const std::string& activity)
{
    ++uploads.failed;
    HVLocalFS::instance().saveFailedUpload(file);
    underModelLock([&] { file.cache.uploadFailed = !file.cache.awaitsQueueing; });
    HVNotifier::instance().addActivity(activity);
    HVNotifier::instance().postRecoveredCountIncrement("1");
}

HVJournal::UploadCheck HVJournal::checkOf(const Clearance& clearance)
{
    if (clearance)
        return UploadCheck::Ok;
    logError("handleCreateFileOP", clearance.refusal.errorText);
    if (clearance.refusal.isConflict || clearance.isBlocked) // a blocked upload keeps its content as one in conflict
        return UploadCheck::Conflict;
    return UploadCheck::Unreachable;
}

/// A missing folder is made.
HVJournal::UploadCheck HVJournal::ensureServerFolder(const std::string& serverPath)
{
    const auto folder = splitRemotePath(serverPath).folder;
    const auto lookup = lookUpOnServer(folder);
    if (lookup == RemoteLookup::Present)
        return UploadCheck::Ok;
    if (lookup == RemoteLookup::Unknown)
        return UploadCheck::Unreachable;
    logDebug(__func__, "Parent folder not exists on server - create one!");
    const auto [above, name] = splitRemotePath(folder.substr(0, folder.size() - 1));
    const auto created = createFolderOnServer(above, name, "");
    if (created)
        return UploadCheck::Ok;
    logError(__func__, " Failed creating folder ", folder, " with message [", created.errorText, "]");
    return UploadCheck::NoFolder;
}

} // namespace Havena
