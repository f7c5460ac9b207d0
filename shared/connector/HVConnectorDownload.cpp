/*
 * Fetches files over HTTP, either into a local file or as a byte range into a caller's buffer.
 * Each public method checks the login, describes its call in a Download and passes runDownload a
 * lambda that consumes the body. runDownload sends the request, follows at most one redirect, and
 * calls the lambda only for a reply with content, or for a 416 where the call allows it. Other
 * statuses and Poco exceptions become a TransferResult there, so the lambdas need to deal only
 * with what is wrong in the content. The Download is shared by both sides: runDownload records the
 * first status in it, and downloadFile reads it back to adapt its log lines.
 */
#include "shared/connector/ClientSession.h"
#include "shared/connector/DownloadRules.h"
#include "shared/connector/HVConnector.h"
#include "shared/connector/Replies.h"
#include "shared/connector/StreamCopy.h"

#include <filesystem>

namespace Havena {

namespace {

using Poco::Net::HTTPResponse;

/// What the three download calls differ in; most of it is wording.
struct DownloadCall {
    const char* name;
    const char* exceptionPrefix;
    const char* cancelledLine = "";
    const char* cancelledText = "";
    /// A ranged read may begin where the file has already ended: its 416 reply says so.
    bool readsPastTheEnd = false;
    /// The rest is for calls that fetch a user's file: only they follow a redirect and pass on the reason of a 403.
    bool isForUserFile = false;
    const char* forbiddenLabel = "";
    LogLevel redirectLevel = LogLevel::Debug;
};

constexpr DownloadCall kDownloadFileCall{
    .name = "downloadFile",
    .exceptionPrefix = "Failed: ",
    .cancelledLine = "saveResponseToFile : download canceled by user request...",
    .cancelledText = "Canceled by user",
    .isForUserFile = true,
    .forbiddenLabel = " : Forbidden Access: ",
};

// There is no cancelledText, so a cancelled range read comes back with an empty error text and has
// to be recognised by its outcome.
constexpr DownloadCall kGetRangeCall{
    .name = "getRange",
    .exceptionPrefix = "Failed:",
    .cancelledLine = "getRange Download streaming cancelled by user. ",
    .readsPastTheEnd = true,
    .isForUserFile = true,
    .forbiddenLabel = " : Forbidden Access",
    .redirectLevel = LogLevel::Information,
};

// With isForUserFile left false, a 302 is not followed but reported as a bad status, and a 403 is
// reported the same way, without the server's explanation. The call carries no cancel flag, so it
// needs no wording for a cancellation.
constexpr DownloadCall kDownloadToFileCall{.name = "downloadToFile", .exceptionPrefix = "Failed:"};

constexpr std::chrono::seconds kDownloadTimeout{120};

TransferResult refuseWithoutLogin(const DownloadCall& call)
{
    rootLog.error(call.name, " : Not authenticated. Cannot get download file");
    return {.errorText = "Failed: No Authentication to Download File"};
}

/// Reads the body of a refusal. The status has told what matters, so one that breaks off counts as empty.
std::string readExplanation(ReplyReader& reply)
try {
    return readReplyText(reply);
} catch (const Poco::Exception&) {
    return {};
}

TransferResult failForStatus(const DownloadCall& call, int status)
{
    rootLog.error(call.name, " : Bad HTTP Status: ", status);
    return {.errorText = "Failed: Bad HTTP Status for Download File"};
}

// Turns a status without usable content into an error text. A 401 gets a fixed text whatever the
// body says; a 403 passes on the body, but only for user files; everything else, including a
// redirect that was not followed, ends as a bad status.
TransferResult failForRefusal(const DownloadCall& call, ReplyReader& reply)
{
    const auto explanation = readExplanation(reply);
    if (reply.status() == HTTPResponse::HTTP_UNAUTHORIZED) {
        rootLog.error(call.name, " : Invalid Credentials");
        return {.errorText = "Failed: Got Server Unauthorized Error. No Authentication to Download File"};
    }
    if (reply.status() == HTTPResponse::HTTP_FORBIDDEN && call.isForUserFile) {
        // The server's own words reach the user unchanged. A 403 with the body \"Share expired\"
        // gives exactly that text, and one with an empty or broken body gives the fixed sentence.
        const auto text = explanation.empty() ? "Failed: File Access Forbidden." : explanation;
        rootLog.error(call.name, call.forbiddenLabel, text);
        return {.errorText = text};
    }
    return failForStatus(call, reply.status());
}

/// A server that ignores the Range header answers 200, with the file from its first byte on.
bool startsAtWrongByte(const ReplyReader& reply, std::int64_t wantedStart)
{
    // With a wanted start of 0 a 200 is fine, as the whole file begins at that byte. With a wanted
    // start of 500 the same reply would put byte 0 where byte 500 belongs.
    return reply.status() == HTTPResponse::HTTP_OK && wantedStart > 0;
}

// The lengths go to the log only: the result carries no error text, and runDownload adds the
// status afterwards.
TransferResult failForLength(std::int64_t requested, std::int64_t received)
{
    rootLog.error(kGetRangeCall.name, " Invalid data length . Requested ", requested, " Received ", received);
    return {};
}

/// Answers how much of the buffer was filled when the body ended or broke off.
std::int64_t fillFrom(ReplyReader& body, std::span<char> buffer, const HVEvent* cancelFlag)
{
    // The span shrinks from the front with each read, so the next read continues right behind the
    // bytes already stored.
    auto unfilled = buffer;
    try {
        while (!unfilled.empty())
            unfilled = unfilled.subspan(body.read(unfilled));
    } catch (const Poco::Exception&) {
        // A cancellation must travel on to runDownload, which reports it as Cancelled. Swallowed
        // here, it would look like a body that came up short.
        if (cancelFlag != nullptr && cancelFlag->isSet())
            throw;
    }
    // If the buffer holds 100 bytes and the connection breaks after 60, 40 are unfilled and the
    // answer is 60. The caller compares that with the length it expected and fails the read.
    return std::ssize(buffer) - std::ssize(unfilled);
}

void logDownloadTime(const DownloadRequest& request, const Stopwatch& stopwatch, bool wasRedirected)
{
    // The overload with an error code does not throw, so a file whose size cannot be read spoils
    // only the log line and not a finished download.
    std::error_code error;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(request.localPath, error));
    rootLog.info(kDownloadFileCall.name, " : ", request.remotePath, " Download time = ", stopwatch.seconds(),
                 " seconds, ", wasRedirected ? "" : "Size = " + std::to_string(size) + "bytes ",
                 "Speed=", formatSpeed(size, stopwatch.elapsed()));
}

} // namespace

/// One call under way.
struct HVConnector::Download {
    // A reference, so the DownloadCall has to outlive the Download; the constants above do. The
    // cancel flag is likewise only pointed to and not owned.
    const DownloadCall& call;
    std::string address;
    std::string range{};
    const HVEvent* cancelFlag = nullptr;
    // Stays at kNoStatus until the first reply has arrived. A redirect does not overwrite it,
    // which is what lets wasRedirected answer after the second request.
    int firstStatus = kNoStatus;

    [[nodiscard]] bool wasRedirected() const { return firstStatus == HTTPResponse::HTTP_FOUND; }
};

TransferResult HVConnector::downloadFile(const DownloadRequest& request)
{
    const Stopwatch stopwatch;
    if (!authenticated)
        return refuseWithoutLogin(kDownloadFileCall);

    Download download{kDownloadFileCall, downloadAddress(request.remotePath, request.fileName, request.appName),
                      rangeHeaderValue(request.rangeStart, request.rangeEnd), request.cancelFlag};
    rootLog.trace(__func__, " : Downloading file [", request.fileName, "] in path [", request.remotePath, "] to [",
                  request.localPath, "]", " HTTP Command: ", download.address);

    // The lambda captures by reference and runs inside runDownload, after firstStatus has been
    // set, so wasRedirected already gives the right answer in it.
    auto result = runDownload(download, [&](ReplyReader& body) {
        // Has to precede the saving, or the file's first bytes would be stored as if they began at
        // rangeStart.
        if (startsAtWrongByte(body, request.rangeStart))
            return failForStatus(download.call, body.status());
        // The length is announced only for a request without a range, because for a range it would
        // describe the part and not the file.
        if (download.range.empty() && request.onLength)
            request.onLength(body.contentLength());
        if (!download.wasRedirected())
            rootLog.trace(download.call.name, " Begin saving to ", request.localPath, " Size = ", body.contentLength());
        return saveResponseToFile(body, request);
    });
    if (result)
        logDownloadTime(request, stopwatch, download.wasRedirected());
    return result;
}

RangeResult HVConnector::getRange(const RangeRequest& request, std::span<char> buffer)
{
    RangeResult result;
    if (!authenticated) {
        // The cast assigns just the TransferResult part of the RangeResult and leaves `received`
        // and `fileSize` as they are.
        static_cast<TransferResult&>(result) = refuseWithoutLogin(kGetRangeCall);
        return result;
    }

    const std::int64_t length = std::ssize(buffer);
    // The last byte is inclusive, as in a Range header: a start of 1000 and a buffer of 500 bytes
    // ask for 1000 to 1499.
    const auto last = request.start + length - 1;
    Download download{kGetRangeCall, downloadAddress(request.remotePath, request.fileName, request.appName),
                      rangeHeaderValue(request.start, last), request.cancelFlag};
    rootLog.info(__func__, " : Getting range ", request.start, " to ", last, " (", length, ") bytes from file [",
                 request.fileName, "] in path [", request.remotePath, "] HTTP Command: ", download.address);

    // The lambda fills `received` and `fileSize` while runDownload is still working. The
    // assignment that follows touches only the base part, so both values survive it.
    static_cast<TransferResult&>(result) = runDownload(download, [&](ReplyReader& body) {
        if (startsAtWrongByte(body, request.start))
            return failForStatus(download.call, body.status());
        // Status, content length and Content-Range are judged together before any byte is read.
        // The judgement supplies the number of bytes to expect, which may differ from the number
        // requested, and the file size.
        const auto answer = judgeRangeReply(body.status(), body.contentLength(), body.head().get("Content-Range", ""),
                                            request.start, length);
        // A 416 gets this far because the call allows reads past the end. One that judgeRangeReply
        // does not accept is treated like any other refusal, since its body holds no file data.
        if (!answer && body.status() == HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE)
            return failForRefusal(download.call, body);
        if (!answer)
            return failForLength(length, body.contentLength());
        bytesDownloaded += answer->length;
        // A body that breaks off is no end of the file, whatever the server said of its length.
        const auto received = fillFrom(body, buffer.first(answer->length), request.cancelFlag);
        // Compared with the accepted length and not with the buffer size, so a shorter answer that
        // was accepted still counts as complete.
        if (received != answer->length)
            return failForLength(answer->length, received);
        result.received = received;
        result.fileSize = answer->fileSize;
        return TransferResult{TransferOutcome::Completed};
    });
    return result;
}

TransferResult HVConnector::downloadToFile(const std::string& pathAndQuery, const std::string& localPath)
{
    if (!authenticated)
        return refuseWithoutLogin(kDownloadToFileCall);

    Download download{kDownloadToFileCall, pathAndQuery};
    return runDownload(download, [&](ReplyReader& body) { return saveResponseToFile(body, {.localPath = localPath}); });
}

/// Hands a reply with content to `takeBody`, and turns every other end into a result.
TransferResult HVConnector::runDownload(Download& download, const std::function<TransferResult(ReplyReader&)>& takeBody)
{
    const auto& call = download.call;
    TransferResult result;
    try {
        auto session = requestDownload(download, Poco::URI(getServerUrl()), download.address);
        download.firstStatus = session->reply().status();
        // Only a 302 is followed, and only once: a second redirect has no content and so ends in
        // failForRefusal.
        if (download.wasRedirected() && call.isForUserFile && session->reply().head().has("Location")) {
            // Taken as a copy, since the header it comes from is reached through the session that
            // the next line releases. That release also means the first session is gone before the
            // second is opened.
            const auto location = session->reply().head().get("Location");
            session.reset();
            session = followRedirect(download, location);
        }
        auto& reply = session->reply();
        const bool hasContent =
            reply.status() == HTTPResponse::HTTP_OK || reply.status() == HTTPResponse::HTTP_PARTIAL_CONTENT;
        const bool isPastTheEnd =
            call.readsPastTheEnd && reply.status() == HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE;
        result = hasContent || isPastTheEnd ? takeBody(reply) : failForRefusal(call, reply);
    } catch (const Poco::Exception& error) {
        // The flag decides and not the type of the exception: whatever Poco error arrives while it
        // is set counts as the user's cancellation. Without this test, an aborted transfer would
        // be shown as a failure.
        if (download.cancelFlag != nullptr && download.cancelFlag->isSet()) {
            rootLog.error(call.cancelledLine);
            result = {TransferOutcome::Cancelled, call.cancelledText};
        } else {
            logTransferException(call.name, error);
            result.errorText = call.exceptionPrefix + error.displayText();
        }
    }
    // The first status is reported for every ending, so a redirected download shows 302 even if
    // the second server answered 200. If the request failed before a reply came, it is kNoStatus.
    result.replyStatus = download.firstStatus;
    return result;
}

// Serves both the first request and the redirected one, so the range, the time-out and the cancel
// flag apply to both alike.
HVConnector::Session HVConnector::requestDownload(const Download& download, const Poco::URI& server,
                                                  const std::string& pathAndQuery) const
{
    Poco::Net::HTTPRequest request;
    prepareRequestGet(request, pathAndQuery);
    // Must come after prepareRequestGet, whose Cookie header it blanks. It keeps the session's
    // cookies from a redirect target that maySendCookies turns down.
    if (!maySendCookies(Poco::URI(getServerUrl()), server))
        request.set(Poco::Net::HTTPRequest::COOKIE, "");
    if (!download.range.empty())
        request.set("Range", download.range);

    auto session = newClientSession(server, {kDownloadTimeout, download.cancelFlag});
    session->sendRequest(request);
    return session;
}

HVConnector::Session HVConnector::followRedirect(const Download& download, const std::string& location) const
{
    rootLog.log(download.call.redirectLevel, download.call.name, " : Download redirect to ", location);
    // Resolving drops empty path segments, so a complete address, which may be signed, is spared it.
    const Poco::URI given(location);
    // A relative location is completed from the server address: /files/a keeps the scheme and host
    // and replaces the path.
    const auto target = given.isRelative() ? Poco::URI(Poco::URI(getServerUrl()), location) : given;
    const auto pathAndQuery = target.getPathAndQuery();
    // A request target needs a leading slash, which an address without a path lacks: one with only
    // the query ?x=1 is requested as /?x=1.
    return requestDownload(download, target, pathAndQuery.starts_with('/') ? pathAndQuery : "/" + pathAndQuery);
}

} // namespace Havena
