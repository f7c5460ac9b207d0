/*
 * Asks the server for information: its status, folder listings, details and locks of a file, and
 * shared links. Each method sends one request, checks how the reply came out and copies the parsed
 * records into the caller's variable or the returned list. Poco exceptions are caught in the
 * public methods and become false, an error text or RemoteLookup::Unknown. The file lookup takes
 * most care, because a caller must be able to tell a file that is absent from an answer that could
 * not be understood.
 */
#include "core/Constants.h"
#include "shared/connector/ClientSession.h"
#include "shared/connector/HVConnector.h"
#include "shared/connector/Replies.h"

#include <Poco/Net/NetException.h>
#include <Poco/XML/XMLException.h>

namespace Havena {

namespace {

using Poco::Net::HTTPResponse;

constexpr std::chrono::seconds kStatusTimeout{90};
constexpr std::chrono::seconds kListTimeout{300};
constexpr std::chrono::seconds kInfoTimeout{120};
constexpr std::chrono::seconds kLinkTimeout{90};
// A listing is timed in the log only when it takes longer than this, so quick ones add no line.
constexpr std::chrono::seconds kSlowListing{2};

constexpr auto kNoInfoWithoutLogin = "Not authenticated. Cannot get File info";

// showhidden is sent whatever its value, while the two flags appear only when they are set.
Form listForm(const std::string& path, const ListOptions& options)
{
    auto form = Form{}.encoded("path", path).number("showhidden", options.showHidden);
    if (options.hvFlag)
        form.number("hv", 1);
    if (options.fileStateFlag)
        form.number("filestate", 1);
    return form;
}

// Fills a list owned by the caller instead of returning one, so that what was noted before an
// exception survives it.
void readFileList(ReplyReader& reply, FileList& list, const RecordSink& eachEntry)
{
    if (reply.status() == HTTPResponse::HTTP_UNAUTHORIZED) {
        rootLog.error("  Unauthorized - Session timeout");
        // Stored before the throw below, so the caller gets both the 401 and the general error
        // text. Other error statuses reach the log through the exception and are not stored in the
        // list.
        list.replyStatus = reply.status();
    }
    // An error page may well be XML, and would pass for an empty folder.
    if (!reply.hasSuccessStatus())
        throw Poco::Net::HTTPException(concat(reply.status(), ' ', reply.head().getReason()));

    const auto parsed = parseCompressibleReply(reply, kXmlEntry, eachEntry);
    list.records = parsed.getRecords();
    list.metaRecords = parsed.getMeta();
    // Set last, so a reply that fails to parse leaves it false.
    list.succeeded = true;
}

/// Whether a reply that is no well-formed XML may have been meant to carry an entry.
bool mayHideEntry(const ReplyReader& reply, std::string_view text)
{
    // If the end of the connection marks the end of the body, a reply cut short cannot be told
    // from a complete one.
    const bool mayBeCutOff = reply.endsWithConnection() && reply.hasSuccessStatus();
    // An <entry> tag is proof enough by itself. Without one, a body that may be cut off is
    // doubtful if it is empty or begins like XML, whereas plain text such as \"not found\" is not.
    return text.find("<entry>") != std::string_view::npos || (mayBeCutOff && (text.empty() || text.starts_with('<')));
}

RemoteLookup readFileInfo(ReplyReader& reply, HVRecord& record)
{
    // Only a reply that succeeds without an entry says that nothing is there: an error page says nothing of the path.
    if (!reply.hasSuccessStatus())
        return RemoteLookup::Unknown;

    // Read as text first, because the handler below needs to look at the body again after parsing
    // has failed.
    const auto text = readReplyText(reply);
    try {
        const auto records = parseReplyRecords(text, kXmlEntry).getRecords();
        // No record means Absent; two or more do not say which one is meant, so they give Unknown.
        // `record` is written only when there is exactly one.
        if (records.size() != 1)
            return records.empty() ? RemoteLookup::Absent : RemoteLookup::Unknown;
        record = records.front();
        return RemoteLookup::Present;
    } catch (const Poco::XML::XMLException& error) {
        rootLog.error("getFileInfo", error.displayText());
        // Broken XML counts as Absent only if nothing suggests an entry was lost; in doubt the
        // answer is Unknown, so that a caller does not take an existing file for a missing one.
        return mayHideEntry(reply, text) ? RemoteLookup::Unknown : RemoteLookup::Absent;
    }
}

} // namespace

// With requireLogin false the status can be asked for before any login. `records` is replaced only
// after a 200 whose body could be parsed, and keeps its old content otherwise.
bool HVConnector::getServerStatus(HVRecordList& records, bool requireLogin)
{
    const Stopwatch stopwatch;
    if (requireLogin && !authenticated) {
        rootLog.error(__func__, " : Not authenticated. Cannot get server status");
        return false;
    }
    bool succeeded = false;
    try {
        const auto session = sendGetRequest(kApiCoreGetSystemStatusNoUsage0, kStatusTimeout);
        if (session->reply().status() != HTTPResponse::HTTP_OK)
            return false;
        records = parseReplyRecords(session->reply(), kXmlStatus).getRecords();
        succeeded = true;
    } catch (const Poco::Exception& error) {
        rootLog.error(__func__, " : Caught Exception ", error.displayText());
    }
    logElapsed(LogLevel::Information, __func__, stopwatch);
    return succeeded;
}

FileList HVConnector::getFileList(const std::string& path, const ListOptions& options, const RecordSink& eachEntry)
{
    const Stopwatch stopwatch;
    if (!authenticated) {
        rootLog.error("Not authenticated. Cannot get File list");
        return {.errorText = "Failed: No Authentication to get filelist"};
    }
    FileList list;
    try {
        const auto form = listForm(path, options);
        rootLog.trace(getServerUrl(), kApiCoreGetFileList, ' ', form.text());
        // The session is a temporary that lives to the end of this statement, which covers the
        // whole of readFileList. Only this request accepts gzip, so its reply is read by a parser
        // that can unpack it.
        readFileList(sendFormRequest(kApiCoreGetFileList, form, kListTimeout, /*acceptGzip=*/true)->reply(), list,
                     eachEntry);
    } catch (const Poco::Exception& error) {
        rootLog.error(__func__, " : Exception: ", error.displayText());
        list.errorText = "Trouble retrieving file list.";
    }
    if (stopwatch.elapsed() > kSlowListing)
        rootLog.info(__func__, " : [", path, "] : ", " Elapsed time = ", stopwatch.seconds(), " secs");
    return list;
}

// A missing login and a failed request both give Unknown and not Absent, since neither says
// anything about the path.
RemoteLookup HVConnector::getFileInfo(const std::string& path, HVRecord& record)
try {
    if (!authenticated) {
        rootLog.error(kNoInfoWithoutLogin);
        return RemoteLookup::Unknown;
    }
    const auto session = sendGetRequest(concat(kApiCoreFileInfo, "?file=", encodeParam(path)), kInfoTimeout);
    return readFileInfo(session->reply(), record);
} catch (const Poco::Exception& error) {
    rootLog.error(__func__, error.displayText());
    return RemoteLookup::Unknown;
}

bool HVConnector::getFileLockInfo(const std::string& path, HVRecord& record)
try {
    if (!authenticated) {
        rootLog.error(kNoInfoWithoutLogin);
        return false;
    }
    const auto session = sendGetRequest(concat(kApiCoreGetFileLockInfo, "?path=", encodeParam(path)), kInfoTimeout);
    const auto records = parseReplyRecords(session->reply(), "filelockinfo").getRecords();
    // Zero records and several are both failures here, and `record` is then left unchanged.
    if (records.size() != 1)
        return false;
    record = records.front();
    return true;
} catch (const Poco::Exception& error) {
    rootLog.error(__func__, error.displayText());
    return false;
}

bool HVConnector::getSharedLink(const std::string& path, std::string& link)
try {
    if (!authenticated) {
        rootLog.error("Not authenticated. Cannot get share for path: ", path);
        return false;
    }
    // Encoded once and used for both the trace line and the request, so the log shows the path
    // exactly as it is sent.
    const auto location = encodeParam(path);
    rootLog.trace(getServerUrl(), kApiCoreGetSharedLink, ' ', location);
    const auto session = sendGetRequest(concat(kApiCoreGetSharedLink, "?sharelocation=", location), kLinkTimeout);
    const auto reply = commandReplyOf(parseReplyRecords(session->reply(), kXmlCommand));
    // A successful reply carries the link in its message. In the other cases `link` keeps its old
    // value and the reason goes only to the log.
    if (!reply)
        rootLog.error(__func__, " : ", kUnexpectedXml);
    else if (!reply->succeeded())
        rootLog.error(__func__, ": Get Share Link Failed... ", reply->details());
    else
        link = reply->message;
    return reply && reply->succeeded();
} catch (const Poco::Exception& error) {
    rootLog.error(__func__, error.displayText());
    return false;
}

} // namespace Havena
