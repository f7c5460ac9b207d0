#include "core/Log.h"
#include "shared/connector/BandwidthLimiter.h"
#include "shared/connector/Connection.h"
#include "shared/connector/HVConnector.h"
#include "shared/connector/LocalFile.h"
#include "shared/connector/StreamCopy.h"

namespace Havena {

namespace {

void copyBody(ReplyReader& body, const ByteSink& output, const Patience& patience)
{
    const ByteSource input = [&](std::span<char> into) { return body.read(into); };
    if (body.contentLength() == kUnspecified) {
        copyStream(input, output, kUnspecified);
        return;
    }
    for (auto remaining = body.contentLength(); remaining > 0;) {
        const auto grant = BandwidthLimiter::getBWLimiterInstance().reserveBW_download(remaining, patience);
        copyStream(input, output, grant);
        remaining -= grant;
    }
}

} // namespace

/// Throws when the file can't be opened, and when the download is cancelled.
TransferResult HVConnector::saveResponseToFile(ReplyReader& body, const DownloadRequest& request)
{
    const bool replaces = request.rangeStart == kUnspecified;
    const LocalFile file(request.localPath, replaces ? LocalFile::Mode::Replace : LocalFile::Mode::Update);
    if (!replaces && !file.seek(request.rangeStart)) {
        rootLog.error(__func__, ": Unable to create file for writing:  ", request.localPath);
        return {.errorText = "Failed: Unable to create local file for writing"};
    }

    const bool hasLimit = BandwidthLimiter::getBWLimiterInstance().limitsDownloads();
    const bool isLimited = hasLimit && body.contentLength() != kUnspecified;
    ProgressMeter meter(isLimited ? nullptr : copyUnderLock(downloadProgressCallback), request.remotePath,
                        body.contentLength());
    const Patience patience{.cancelFlag = request.cancelFlag};
    std::int64_t written = 0;
    const ByteSink store = [&](std::string_view bytes) {
        patience.requireStillWanted();
        meter.advance(std::ssize(bytes));
        file.write(bytes);
        written += std::ssize(bytes);
        bytesDownloaded += std::ssize(bytes);
        if (request.onWritten)
            request.onWritten(written);
    };

    try {
        copyBody(body, store, patience);
    } catch (const Poco::Exception&) {
        if (patience.isCancelled())
            throw;
        meter.finish(); // says only that the transfer is over; the caller's status line tells how it ended
        rootLog.error(__func__, " : download failed.");
        return {.errorText = "Download failed"};
    }
    meter.finish();

    if (hasLimit == isLimited)
        return {TransferOutcome::Completed};
    rootLog.info(__func__, ": Bandwidth limits not used for download of file :  ", request.localPath);
    return {TransferOutcome::Completed,
            "Bandwidth limits not used, since content length not present in HTTP response header"};
}

} // namespace Havena
