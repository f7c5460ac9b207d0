#include "filestore/HVJournal.h"

#include "core/Activities.h"
#include "core/Constants.h"
#include "core/HVNotifier.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "core/Text.h"
#include "filestore/ServerChanges.h"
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

} // namespace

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
/// receives the size to judge a conflict by.
bool HVJournal::takePlace(const JournalRecord& record, std::int64_t& knownSize)
{
    auto& file = *record.node;
    const auto& place = record.place->place;
    ModelLock lock;
    knownSize = file.onServer ? file.cache.serverSize : -1;
    if (file.onServer)
        return true;
    file.serverPlace = place;
    lock.unlock();

    if (!ensureFolder(place.folder))
        return false;
    const auto way = clearTheWay(record.node, place, record.replaces);
    if (!way.result) {
        logError("handleCreateFileOP", way.result.errorText);
        return false;
    }
    if (const auto& old = way.overwritten) {
        lock.lock();
        file.serverPlace = old->serverPlace;
        file.onServer = true;
        file.cache.serverSize = old->cache.complete ? old->cache.serverSize : old->size;
        forgetServerCopy(*old, lock);
    }
    return true;
}

void HVJournal::sendFile(const JournalRecord& record, UploadCause cause)
{
    const bool isWrite = cause == UploadCause::Write;
    const auto* const tag = isWrite ? "handleCreateFileOP" : "handleRenameOP";
    auto& file = *record.node;
    auto& notifier = HVNotifier::instance();

    std::int64_t knownSize = -1;
    const bool hasPlace = takePlace(record, knownSize);
    const auto local = localFileOf(file);
    const auto& causePath = isWrite ? local.path : record.path;
    uploads.pending.countDown();
    if (local.isGone) {
        logInfo(tag, " Local file ", local.cacheFile, " not found. Journal OP ", HVUtil::operationName(record.op),
                " ignored");
        ++uploads.skipped;
        removeReplaced(record);
        return;
    }

    const PinnedPath pinned(record.node);
    const auto& serverPath = pinned.path();
    const auto [folder, name] = splitRemotePath(serverPath);
    const auto check = hasPlace ? isOkToUpload(serverPath, knownSize) : UploadCheck::Unreachable;
    if (check == UploadCheck::Conflict) {
        reportFailedUpload(file, formatActivity("Act35", {causePath}));
        return;
    }

    std::string errorText = unreachable(serverPath).errorText;
    bool sent = false;
    if (check == UploadCheck::Ok) {
        if (isWrite)
            logInfo(tag, " EXECUTING JOURNAL: [", HVUtil::operationName(record.op), "] ", local.cacheFile, " ---> ",
                    folder);
        else
            logInfo(tag, " Uploading ", local.cacheFile, " to ", folder);
        store(isWrite ? "Act36" : "Act43", {local.path});
        ++uploads.running;
        announceUpload(causePath);
        sent = uploadFile(file, serverPath, errorText);
        uploads.running.countDown();
    }

    notifier.postUploadStatus((sent ? "|SUCCESS|NAME:" : "|FAILED|NAME:") + serverPath);
    if (sent) {
        ++uploads.succeeded;
        store("Act39", {name});
        removeReplaced(record);
    } else if (localFileOf(file).isGone) {
        ++uploads.failed;
        notifier.postNotification(formatActivity("Act102"));
        logError(tag, " Failed uploading file ", local.cacheFile, " to ", folder, " because original file is deleted.");
    } else {
        logError(tag, " Failed uploading ", local.cacheFile, " to ", folder, " with message [", errorText, "]");
        reportFailedUpload(file,
                           isWrite ? formatActivity("Act38", {name}) : formatActivity("Act83", {name, errorText}));
    }
}

void HVJournal::announceUpload(const std::string& path)
{
    if (!uploadsCounted.exchange(false))
        return;
    if (const std::uint32_t more = uploads.pending; more > 0)
        store("Act37", {path, std::to_string(more)});
    else
        store("Act36", {path});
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
            verdict = UploadCheck::Conflict;
        }
    }

    const auto folder = splitRemotePath(serverPath).folder;
    const auto lookup = lookUpOnServer(folder);
    if (lookup == RemoteLookup::Present)
        return verdict;
    if (lookup == RemoteLookup::Unknown)
        return verdict == UploadCheck::Ok ? UploadCheck::Unreachable : verdict;
    logDebug(__func__, "Parent folder not exists on server - create one!");
    const auto created = createFolderOnServer(folder.substr(0, folder.size() - 1), "");
    if (created)
        return verdict;
    logError(__func__, " Failed creating folder ", folder, " with message [", created.errorText, "]");
    return UploadCheck::Conflict;
}

bool HVJournal::uploadFile(HVFSEntry& file, const std::string& serverPath, std::string& errorText)
{
    const auto connector = HVUtil::instance().getConnector();
    if (!connector)
        return false;
    try {
        const auto snapshot = HVLocalFS::instance().takeSnapshot(file);
        const UploadRequest request{.remoteFolder = splitRemotePath(serverPath).folder,
                                    .localPath = snapshot->scratch.path,
                                    .nameSourcePath = serverPath,
                                    .cancelFlag = &abortUploadsFlag,
                                    .date = formatDateParameter(snapshot->modifiedTime)};
        const auto result = snapshot->size > 0 ? connector->chunkedUploadFile(request) : connector->uploadFile(request);
        errorText = result.errorText;
        if (!result)
            return false;
        const ModelLock lock;
        file.onServer = true;
        updateCachedFileData(file, snapshot->version, snapshot->size, lock);
        return true;
    } catch (const std::exception& error) {
        logError(__func__, "Caught Exception [", error.what(), "][", serverPath, "]");
        errorText = error.what();
        return false;
    }
}

} // namespace Havena
