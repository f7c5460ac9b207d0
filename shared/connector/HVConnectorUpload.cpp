#include "shared/connector/BandwidthLimiter.h"
#include "shared/connector/HVConnector.h"
#include "shared/connector/Replies.h"
#include "shared/connector/StreamCopy.h"
#include "shared/connector/Upload.h"

#include <Poco/File.h>

namespace Havena {

namespace {

constexpr std::chrono::seconds kChunkTimeout{300};
constexpr std::chrono::seconds kSingleTimeout{120};
constexpr auto kChunkedCall = "chunkedUploadFile";
constexpr auto kSingleCall = "uploadFile";

std::string modificationDateOf(const std::string& path)
{
    return formatDateParameter(std::chrono::system_clock::from_time_t(Poco::File(path).getLastModified().epochTime()));
}

std::string chunkDateOf(const UploadRequest& request)
{
    if (!request.date.empty())
        return request.date;
    return modificationDateOf(request.nameSourcePath.empty() ? request.localPath : request.nameSourcePath);
}

std::unique_ptr<Upload> tryToOpen(const UploadRequest& request)
try {
    return std::make_unique<Upload>(request);
} catch (const Poco::FileException&) {
    return nullptr;
}

TransferResult failToOpen()
{
    return {.errorText = "Failed: Opening File for upload"};
}

std::string timeAndSpeedOf(const Upload& upload)
{
    return concat(" Elapsed time = ", upload.stopwatch().seconds(), " secs, Size = ", upload.size(),
                  ", Speed=", formatSpeed(upload.size(), upload.stopwatch().elapsed()));
}

std::int64_t reserveUpload(std::int64_t bytes)
{
    return BandwidthLimiter::getBWLimiterInstance().reserveBW_upload(bytes, {});
}

} // namespace

TransferResult HVConnector::chunkedUploadFile(const UploadRequest& request)
{
    std::unique_ptr<Upload> upload;
    auto result = runUpload(kChunkedCall, [&] {
        rootLog.trace(kChunkedCall, " : chunked Upload file [", request.localPath, "] to [", request.remoteFolder, "]");
        upload = tryToOpen(request);
        return upload ? sendChunks(*upload, request) : failToOpen();
    });
    if (upload) {
        const std::lock_guard lock(stateMutex);
        uploadProgress.erase(upload->remotePath());
    }
    return result;
}

TransferResult HVConnector::uploadFile(const UploadRequest& request)
{
    return runUpload(kSingleCall, [&] {
        rootLog.trace(kSingleCall, " : Upload file [", request.localPath, "] to [", request.remoteFolder, "]");
        const auto date = modificationDateOf(request.localPath);
        const auto upload = tryToOpen(request);
        if (!upload)
            return failToOpen();

        auto result = sendWhole(*upload, date);
        if (result) {
            rootLog.debug(kSingleCall, " : File ", request.localPath, " with size: ", upload->size(),
                          " uploaded successfully ");
            rootLog.info(kSingleCall, timeAndSpeedOf(*upload));
        }
        return result;
    });
}

std::map<std::string, int> HVConnector::getUploadProgress() const
{
    return copyUnderLock(uploadProgress);
}

TransferResult HVConnector::runUpload(const char* caller, const std::function<TransferResult()>& send) const
try {
    if (authenticated)
        return send();
    rootLog.error(caller, " : Not authenticated. Cannot upload file");
    return {.errorText = "Failed: No Authentication to Upload File"};
} catch (const Poco::Exception& error) {
    logTransferException(caller, error);
    // Only a local file that can't be read is sure to have sent nothing whole.
    return {.errorText = "Failed: " + error.displayText(),
            .isUnanswered = dynamic_cast<const Poco::FileException*>(&error) == nullptr};
} catch (const std::exception& error) {
    rootLog.error(caller, " Exception [", error.what(), "] caught ");
    return {.errorText = concat("Failed: ", error.what())};
} catch (...) {
    rootLog.error(caller, " Unknown Exception");
    return {.errorText = "Failed: Unknown Exception"};
}

TransferResult HVConnector::sendChunks(const Upload& upload, const UploadRequest& request)
{
    const auto date = chunkDateOf(request);
    for (std::int64_t offset = 0; request.cancelFlag == nullptr || !*request.cancelFlag;) {
        const auto remaining = upload.size() - offset;
        if (remaining == 0)
            return {TransferOutcome::Completed};

        reportUploadProgress(upload, static_cast<int>(offset * 100 / upload.size()),
                             formatSpeed(offset, upload.stopwatch().elapsed()));
        const auto length = reserveUpload(std::min(request.chunkSize, remaining));
        if (offset > 0 && length == remaining && request.beforeLastChunk) {
            if (auto withheld = request.beforeLastChunk(offset); !withheld)
                return withheld;
        }
        if (auto result = sendChunk(upload, offset, length, date); !result)
            return result;

        offset += length;
        if (offset == upload.size()) {
            rootLog.debug(kChunkedCall, " : File ", request.localPath, " with size ", offset,
                          " uploaded successfully ");
            rootLog.info(kChunkedCall, " : ", upload.remotePath(), timeAndSpeedOf(upload));
        }
    }
    rootLog.error(kChunkedCall, " : upload canceled by user request...");
    return {TransferOutcome::Cancelled, "Canceled by user"};
}

TransferResult HVConnector::sendChunk(const Upload& upload, std::int64_t offset, std::int64_t length,
                                      const std::string& date)
{
    const bool isLast = offset + length == upload.size();
    if (isLast)
        reportUploadProgress(upload, 100, "0");
    rootLog.trace(kChunkedCall, " : Chunk [", offset, "] to [", offset + length, "]", " Complete: ", isLast);

    Poco::Net::HTTPRequest head;
    prepareRequestPost(head, upload.chunkAddress(offset, isLast, date));
    const auto session = newClientSession(Poco::URI(getServerUrl()), {kChunkTimeout});
    upload.beginPart(*session, head, length);
    upload.sendData(*session, length);
    return Upload::endPart(*session, kChunkedCall);
}

TransferResult HVConnector::sendWhole(const Upload& upload, const std::string& date) const
{
    Poco::Net::HTTPRequest head;
    prepareRequestPost(head, upload.singleAddress(date));
    const auto session = newClientSession(Poco::URI(getServerUrl()), {kSingleTimeout});
    session->setKeepAlive();
    upload.beginPart(*session, head, upload.size());
    for (auto remaining = upload.size(); remaining > 0;) {
        const auto grant = reserveUpload(remaining);
        upload.sendData(*session, grant);
        remaining -= grant;
    }
    return Upload::endPart(*session, kSingleCall);
}

void HVConnector::reportUploadProgress(const Upload& upload, int percentage, const std::string& speed)
{
    {
        const std::lock_guard lock(stateMutex);
        uploadProgress[upload.remotePath()] = percentage;
    }
    if (const auto callback = copyUnderLock(uploadStatusCallback)) {
        callback(concat("|RUNNING|NAME:", upload.remotePath(), "|PROGRESS:", percentage, "|SIZE:", upload.size(),
                        ".000000|SPEED:", speed));
    }
}

} // namespace Havena
